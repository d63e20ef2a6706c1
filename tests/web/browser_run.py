#!/usr/bin/env python3
"""Opens a page of an exported game in headless Chromium, served from a folder on 127.0.0.1, and
waits for the report the page posts when its run ends (exit status, console lines, screenshot).

    browser_run.py SITE QUERY REPORT.json [--profile DIR] [--port PORT] [--timeout SECONDS]

QUERY is the page's query string without QX_REPORT, which is added here. The report is written to
REPORT.json; the exit status is 0 when a report came in time, 1 otherwise."""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def serve(site, port):
    reports = []
    arrived = threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=site, **kwargs)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", 0))
            reports.append(self.rfile.read(length))
            self.send_response(204)
            self.end_headers()
            arrived.set()

        def log_message(self, *args):
            pass

    Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm", ".js": "text/javascript"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, reports, arrived


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("query")
    parser.add_argument("report")
    parser.add_argument("--profile")
    parser.add_argument("--timeout", type=float, default=120)
    # IndexedDB belongs to the page's origin, port included: loads that share stored files share
    # the port.
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    browser = chromium()
    if not browser:
        print("no chromium on the path")
        return 1
    server, reports, arrived = serve(args.site, args.port)
    profile = args.profile or tempfile.mkdtemp(prefix="qx_web_profile.")
    url = "http://127.0.0.1:%d/index.html?%s%sQX_REPORT=/report" % (
        server.server_address[1], args.query, "&" if args.query else "")
    log = open(args.report + ".browser.txt", "w")
    started = time.monotonic()
    proc = subprocess.Popen(
        [browser, "--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--autoplay-policy=no-user-gesture-required", "--no-first-run", "--no-default-browser-check",
         "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
         "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0", url],
        stdout=log, stderr=subprocess.STDOUT)
    try:
        ok = arrived.wait(args.timeout)
        # The browser writes IndexedDB to its profile in the background: time for that before it
        # is stopped, so the next load finds what this one stored.
        if ok and args.profile:
            time.sleep(2)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        server.shutdown()
        if not args.profile:
            shutil.rmtree(profile, ignore_errors=True)
    if not ok:
        print("no report from the page within %g s" % args.timeout)
        return 1
    report = json.loads(reports[0])
    report["wallSeconds"] = time.monotonic() - started
    with open(args.report, "w") as f:
        json.dump(report, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
