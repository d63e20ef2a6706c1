#!/usr/bin/env python3
"""Checks that what the documents cite exists in the tree: every path of the repository named in
README.md and docs/*.md (a path whose first part is a folder or file at the top of the repository),
every source file named alone (Run_Main.cpp), every routine named as `Name()` (it must appear as a word
in the sources), and every relative link. Prints each citation that does not hold.

    check_paths.py SOURCE_DIR"""
import os
import re
import sys

KNOWN_ROOTS = {"src", "tools", "tests", "bench", "docs", "examples", "editors", ".ci", "CMakeLists.txt", "README.md"}
SOURCE_FOLDERS = ("src", "tools", "tests", "bench")
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".py", ".sh")
TOKEN = re.compile(r"[A-Za-z0-9_.+*\-/]+")
LINK = re.compile(r"\]\(([^)\s]+)\)")
ROUTINE = re.compile(r"`([A-Za-z_][A-Za-z0-9_:]*)\(\)`")
# A part of a path that stands for any name: NAME, N, FILE, a wildcard, an ellipsis.
PLACEHOLDER = re.compile(r"^([A-Z][A-Z0-9_]*|.*[*<>].*|\.\.\.)$")


def roots(source):
    present = {name for name in os.listdir(source) if not name.startswith("build") and name != ".git"}
    return KNOWN_ROOTS | present


def source_files(source):
    names, words = set(), set()
    for folder in SOURCE_FOLDERS:
        for parent, _, files in os.walk(os.path.join(source, folder)):
            for f in files:
                names.add(f)
                if f.endswith(SOURCE_SUFFIXES):
                    with open(os.path.join(parent, f), encoding="utf-8", errors="replace") as text:
                        words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text.read()))
    return names, words


def repository_path(token, top):
    """The part of a token that names a repository path, cut before any placeholder; None if none."""
    token = token.rstrip(".,:;")
    parts = token.split("/")
    if parts[0] not in top or len(parts) < 2 and "." not in token:
        return None
    kept = []
    for p in parts:
        if PLACEHOLDER.match(p):
            break
        kept.append(p)
    return "/".join(p for p in kept if p) or None


def check(source, doc, top, names, words):
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    problems = []
    name = os.path.relpath(doc, source)
    for token in set(TOKEN.findall(text)):
        token = token.rstrip(".,:;")
        if "/" in token or token in top:
            path = repository_path(token, top)
            if path and not os.path.exists(os.path.join(source, path)):
                problems.append("%s: no such path: %s" % (name, token))
        elif token.endswith(SOURCE_SUFFIXES) and re.match(r"^[A-Za-z0-9_\-]+\.[a-z]+$", token):
            if token not in names:
                problems.append("%s: no such source file: %s" % (name, token))
    for target in set(LINK.findall(text)):
        if re.match(r"^[a-z]+:", target) or target.startswith("#"):
            continue
        path = os.path.normpath(os.path.join(os.path.dirname(doc), target.split("#")[0]))
        if not os.path.exists(path):
            problems.append("%s: broken link: %s" % (name, target))
    for routine in set(ROUTINE.findall(text)):
        if routine.split("::")[-1] not in words:
            problems.append("%s: no routine of that name in the sources: %s()" % (name, routine))
    return problems


def main():
    source = os.path.abspath(sys.argv[1])
    top = roots(source)
    names, words = source_files(source)
    docs = [os.path.join(source, "README.md")]
    docs += sorted(os.path.join(source, "docs", f) for f in os.listdir(os.path.join(source, "docs")) if f.endswith(".md"))
    problems = [p for doc in docs for p in check(source, doc, top, names, words)]
    for p in sorted(problems):
        print(p)
    print("%d documents checked, %d citations that do not hold" % (len(docs), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
