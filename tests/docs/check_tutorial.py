#!/usr/bin/env python3
"""Checks that docs/tutorial.md shows what its step projects hold, and that the tests play them:

- in each section, every ```json block (parts separated by a line "...") appears, apart from
  spacing and in that order, in the game.json the section links to as its whole project;
- every project of examples/tutorial (the finished game and each folder under steps/) is built and
  played by a game test (a tests/games case whose project file names it);
- every picture the page shows is one a game test compares its last frame with (a screenshot file).

    check_tutorial.py SOURCE_DIR"""
import os
import re
import sys

FENCE = re.compile(r"```json\n(.*?)```", re.S)
PROJECT_LINK = re.compile(r"\]\(([^)\s]*game\.json)\)")
PICTURE = re.compile(r"!\[[^\]]*\]\(([^)\s]+)\)")


def flat(text):
    return " ".join(text.split())


def sections(text):
    return re.split(r"^## ", text, flags=re.M)


def check_blocks(doc, text):
    problems = []
    folder = os.path.dirname(doc)
    for section in sections(text):
        blocks = FENCE.findall(section)
        if not blocks:
            continue
        title = section.splitlines()[0]
        links = PROJECT_LINK.findall(section)
        if not links:
            problems.append("section '%s' shows json but links to no game.json" % title)
            continue
        path = os.path.normpath(os.path.join(folder, links[-1]))
        try:
            with open(path, encoding="utf-8") as f:
                project = flat(f.read())
        except OSError:
            problems.append("section '%s': cannot read %s" % (title, links[-1]))
            continue
        for block in blocks:
            at = 0
            for part in re.split(r"^\.\.\.$", block, flags=re.M):
                found = project.find(flat(part), at)
                if found < 0:
                    problems.append("section '%s': not in %s:\n%s" % (title, links[-1], part.strip()))
                    break
                at = found + len(flat(part))
    return problems


def case_files(source, name):
    games = os.path.join(source, "tests", "games")
    for case in sorted(os.listdir(games)):
        path = os.path.join(games, case, name)
        if os.path.isfile(path):
            with open(path) as f:
                yield os.path.normpath(os.path.join(games, case, f.read().strip()))


def main():
    source = os.path.abspath(sys.argv[1])
    doc = os.path.join(source, "docs", "tutorial.md")
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    problems = check_blocks(doc, text)

    tutorial = os.path.join(source, "examples", "tutorial")
    steps = os.path.join(tutorial, "steps")
    projects = [tutorial] + sorted(os.path.join(steps, d) for d in os.listdir(steps))
    played = set(case_files(source, "project"))
    problems += ["no game test plays %s" % os.path.relpath(p, source) for p in projects if p not in played]

    compared = set(case_files(source, "screenshot"))
    for picture in PICTURE.findall(text):
        path = os.path.normpath(os.path.join(os.path.dirname(doc), picture))
        if path not in compared:
            problems.append("no game test makes the picture %s" % picture)

    for p in problems:
        print(p)
    print("%d tutorial projects, %d problems" % (len(projects), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
