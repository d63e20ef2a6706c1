#!/usr/bin/env python3
"""Opens a page of an exported game in headless Chromium, served from a folder on 127.0.0.1, and
waits for the report the page posts when its run ends (exit status, console lines, screenshot).

    browser_run.py SITE QUERY REPORT.json [--profile DIR] [--port PORT] [--timeout SECONDS]

QUERY is the page's query string without QX_REPORT, which is added here. The report is written to
REPORT.json; the exit status is 0 when a report came in time, 1 otherwise."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402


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
    if not cdp.chromium():
        print("no chromium on the path")
        return 1
    report = cdp.run_page(args.site, args.query, args.report, profile=args.profile, port=args.port,
                          timeout=args.timeout)
    if report is None:
        print("no report from the page within %g s" % args.timeout)
        return 1
    with open(args.report, "w") as f:
        json.dump(report, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
