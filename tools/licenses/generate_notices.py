#!/usr/bin/env python3
"""Writes the open-source notices the product ships from the Debian copyright files of the
packages it is built with.

Usage: generate_notices.py --doc-root DIR --notices FILE --registry FILE
                           --native PKG [PKG ...] --packages PKG [PKG ...]

--notices gets THIRD_PARTY_NOTICES.md: the copyright file of every --native package (the
engine's libraries), one section each. --registry gets a JSON list of licence entries for the
application's own libraries (--packages): each entry names the packages whose copyright files
are the same text and holds that text's paragraphs. A package without a copyright file fails,
so no build ships without its notices.
"""

import argparse
import json
import os
import sys


def copyright_text(doc_root, package):
    path = os.path.join(doc_root, package, "copyright")
    if not os.path.isfile(path):
        raise FileNotFoundError(
            f"no copyright file for the package {package} at {path}; "
            "install the package (scripts/install-deps.sh) or drop it from the notices list")
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read().replace("\r\n", "\n").strip("\n") + "\n"


def paragraphs(text):
    """The text's paragraphs: runs of lines between blank lines."""
    result, current = [], []
    for line in text.split("\n"):
        if line.strip():
            current.append(line.rstrip())
        elif current:
            result.append("\n".join(current))
            current = []
    if current:
        result.append("\n".join(current))
    return result


def notices_markdown(doc_root, packages):
    parts = [
        "# Third-party notices\n",
        "The native components of Vesk Studio, its raster engine library among them, are built "
        "with the packages below. Each section holds the package's copyright and licence file "
        "as Debian ships it.\n",
    ]
    for package in packages:
        parts.append(f"## {package}\n")
        parts.append(copyright_text(doc_root, package))
    return "\n".join(parts)


def registry(doc_root, packages):
    entries, by_text = [], {}
    for package in packages:
        text = copyright_text(doc_root, package)
        if text in by_text:
            by_text[text]["packages"].append(package)
            continue
        entry = {"packages": [package], "paragraphs": paragraphs(text)}
        by_text[text] = entry
        entries.append(entry)
    return entries


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as file:
            if file.read() == content:
                return
    with open(path, "w", encoding="utf-8") as file:
        file.write(content)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--doc-root", default="/usr/share/doc")
    parser.add_argument("--notices", required=True)
    parser.add_argument("--registry", required=True)
    parser.add_argument("--native", nargs="+", required=True)
    parser.add_argument("--packages", nargs="+", required=True)
    args = parser.parse_args(argv)
    try:
        markdown = notices_markdown(args.doc_root, args.native)
        entries = registry(args.doc_root, args.packages)
    except FileNotFoundError as error:
        print(f"generate_notices.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(args.notices, markdown)
    write_if_changed(args.registry, json.dumps(entries, ensure_ascii=False, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
