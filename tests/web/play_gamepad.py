#!/usr/bin/env python3
"""Plays the gamepad game (tests/web/gamepad) in headless Chromium with a gamepad given to the page
through the browser's gamepad API (gamepad.js, plugged in before the player starts): the game must
find it, read its sticks and buttons with the joystick functions, get the joystick events of the
stick pushed right and of its third button, and end when its fourth button is pressed.

    play_gamepad.py SITE REPORT.json        exit status 0 when all went as above"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import cdp  # noqa: E402

WAIT = 30


class Failure(Exception):
    pass


def expect_line(browser, line):
    if not browser.wait_console(line, WAIT):
        raise Failure("the game did not print %r; it printed %s" % (line, browser.console))


def plug(browser):
    with open(os.path.join(here, "gamepad.js")) as f:
        script = f.read()
    browser.page("Page.addScriptToEvaluateOnNewDocument", source=script + "\nwindow.qxTestPad.plug();")


def drive(browser):
    expect_line(browser, "pad Quillex Test Pad, axes 4, buttons 16, second 0")
    expect_line(browser, "x 0 y 0 button 3 0 direction 101")
    # The stick pushed up and right as a hand does, through a position halfway (SDL takes the first
    # position it hears of as the stick's resting one), and the third button held.
    browser.evaluate("qxTestPad.set([0.5, -0.5], []); 1")
    time.sleep(0.5)
    browser.evaluate("qxTestPad.set([1, -1], [2]); 1")
    expect_line(browser, "x 100 y -100 button 3 1 direction 105")
    expect_line(browser, "event right")
    expect_line(browser, "event button 3")
    browser.evaluate("qxTestPad.set([0, 0], [3]); 1")


def main():
    site, report_path = sys.argv[1], sys.argv[2]
    try:
        report = cdp.run_page(site, "", report_path, timeout=120, before=plug, driver=drive)
    except (Failure, RuntimeError) as e:
        print(e)
        return 1
    if report is None or report["status"] != 0:
        print("the game did not end when the fourth button was pressed:", report and report["stdout"])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
