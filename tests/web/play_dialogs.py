#!/usr/bin/env python3
"""Plays the dialogs game (tests/web/dialogs) interactively in headless Chromium, answering its
windows with real input sent through the browser:
 - Space starts the round: the game asks a question, which must appear over the game's frame (the
   page's picture changes where its form lies, and only there) while the page keeps running; a click
   on its "No" answers it;
 - the game information appears and Escape closes it;
 - a box of three buttons appears and the key b (the shortcut of its third button) answers it; then
   no form is left over the game's frame;
 - the game, which writes the answers to an INI file, then still gets its keys: q ends it.

    play_dialogs.py SITE REPORT.json        exit status 0 when all went as above"""
import os
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "games"))
import cdp  # noqa: E402
import compare_images  # noqa: E402

WAIT = 30  # seconds for anything the game does after an input


class Failure(Exception):
    pass


def picture(browser):
    """The page as shown: width, height and rows of (blue, green, red)."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(browser.screenshot())
        f.flush()
        return compare_images.read_png(f.name)


def changed(before, after, tolerance=24):
    """The box (left, top, right, bottom) holding the pixels that differ, or None."""
    box = None
    for y, (old, new) in enumerate(zip(before[2], after[2])):
        xs = [x for x, (a, b) in enumerate(zip(old, new)) if max(abs(p - q) for p, q in zip(a, b)) > tolerance]
        if xs:
            box = (min(xs), y, max(xs) + 1, y + 1) if box is None else (
                min(box[0], xs[0]), box[1], max(box[2], xs[-1] + 1), y + 1)
    return box


def form_rect(browser):
    """The place of the form on top, in the page's pixels (left, top, right, bottom)."""
    r = browser.evaluate("(() => { const forms = [...document.querySelectorAll('canvas.form')]"
                         ".filter(f => f.style.display !== 'none'); if (!forms.length) return null;"
                         " const b = forms.pop().getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; })()")
    if r is None:
        raise Failure("no form is shown on the page")
    return r


def expect_line(browser, line):
    if not browser.wait_console(line, WAIT):
        raise Failure("the game did not print %r; it printed %s" % (line, browser.console))


def expect_form(browser, game, what):
    """Waits until the page shows a form over the game's frame; checks the picture changed there
    and only there, and that the page still runs its animation frames meanwhile."""
    deadline = time.monotonic() + WAIT
    while True:
        shown = picture(browser)
        box = changed(game, shown)
        if box:
            break
        if time.monotonic() > deadline:
            raise Failure("%s never appeared on the page" % what)
        time.sleep(0.2)
    left, top, right, bottom = form_rect(browser)
    if box[0] < left - 2 or box[1] < top - 2 or box[2] > right + 2 or box[3] > bottom + 2:
        raise Failure("%s: the page changed at %s, outside its form at %s" % (what, box, (left, top, right, bottom)))
    if (box[2] - box[0]) * (box[3] - box[1]) < 0.5 * (right - left) * (bottom - top):
        raise Failure("%s: only %s of its form at %s was drawn" % (what, box, (left, top, right, bottom)))
    # While the engine waits in its modal loop, the browser goes on with its own frames.
    for _ in range(3):
        browser.evaluate("new Promise(done => requestAnimationFrame(() => done(1)))", timeout=5)
    return left, top, right, bottom


def expect_gone(browser, game, what):
    deadline = time.monotonic() + WAIT
    while changed(game, picture(browser)):
        if time.monotonic() > deadline:
            raise Failure("%s stayed on the page after it was answered" % what)
        time.sleep(0.2)


def drive(browser):
    expect_line(browser, "ready")
    time.sleep(0.5)
    game = picture(browser)
    browser.key(" ", "Space", 32, " ")
    expect_line(browser, "asking")
    left, top, right, bottom = expect_form(browser, game, "the question")
    # "No" is the question's right-hand button, in the lower half of its form.
    browser.click(left + 0.8 * (right - left), top + 0.67 * (bottom - top))
    expect_line(browser, "answer 0")
    expect_line(browser, "info")
    expect_form(browser, game, "the game information")
    browser.key("Escape", "Escape", 27)
    expect_line(browser, "info closed")
    expect_form(browser, game, "the box of three buttons")
    browser.key("b", "KeyB", 66, "b")
    expect_line(browser, "picked 3")
    expect_gone(browser, game, "the box of three buttons")
    browser.key("q", "KeyQ", 81, "q")
    expect_line(browser, "keys reach the game")


def main():
    site, report_path = sys.argv[1], sys.argv[2]
    try:
        report = cdp.run_page(site, "", report_path, timeout=180, driver=drive)
    except (Failure, RuntimeError) as e:
        print(e)
        return 1
    if report is None:
        print("the page did not report the end of the run")
        return 1
    if report["status"] != 0 or "/home/web/game/answers.ini" not in report["files"]:
        print("status", report["status"], "files", report["files"], "messages", report["stderr"])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
