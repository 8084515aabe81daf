#!/usr/bin/env python3
"""Checks every #include of the product's folders against the layer table.

Usage: check_layers.py [--root DIR] [--table FILE] [--qt-headers DIR]

Prints one line per include that reaches the wrong way, as
  <file>:<line>: #include <what>: <layer> may not include from <layer>
and exits 1 when there is any; 0 when every include is allowed; 2 for a bad table.
"""

import argparse
import os
import re
import sys

CHECKED_FOLDERS = ("abi", "app", "channel", "engine", "host", "quicklook")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Quoted includes are looked up beside the file, then under these folders of the root.
INCLUDE_ROOTS = ("", "app", "engine")


class TableError(Exception):
    pass


def wildcard_of(folder):
    return folder.rsplit("/", 1)[0] + "/*" if "/" in folder else None


def read_table(path):
    """The table as {folder: set of folders and Qt modules it names}."""
    table = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(":")
            folder = folder.strip()
            if not sep or not folder or folder in table:
                raise TableError(f"{path}:{number}: expected one '<folder>: <layers>' line per folder")
            table[folder] = set(allowed.split())
    for folder, allowed in table.items():
        for name in allowed:
            if not name.startswith("Qt:") and rules_of(name, table) is None:
                raise TableError(f"{path}: {folder} names {name}, which the table does not hold")
    return table


def rules_of(folder, table):
    """What a folder's line names; a subfolder of a `<parent>/*` line has that line's rules
    and, when it has a line of its own, those as well."""
    wildcard = wildcard_of(folder)
    if folder.endswith("/*") or wildcard not in table:
        return table.get(folder)
    return table[wildcard] | table.get(folder, set())


def allowed_for(folder, table, cache=None, trail=()):
    """A folder's own files, what it names, and everything those may include in turn."""
    cache = {} if cache is None else cache
    if folder in cache:
        return cache[folder]
    if folder in trail:
        raise TableError("the table has a cycle: " + " -> ".join(trail + (folder,)))
    allowed = {folder}
    for name in rules_of(folder, table):
        allowed.add(name)
        if not name.startswith("Qt:"):
            allowed |= allowed_for(name, table, cache, trail + (folder,))
    cache[folder] = allowed
    return allowed


def layer_of(relative, table):
    """The table's folder a file belongs to: its longest matching line, where a `<parent>/*`
    line stands for each direct subfolder of <parent>."""
    parts = relative.split("/")
    for length in range(len(parts), 0, -1):
        prefix = "/".join(parts[:length])
        if prefix in table and not prefix.endswith("/*"):
            return prefix
        if length >= 2 and "/".join(parts[: length - 1]) + "/*" in table:
            return prefix
    return None


def qt_modules(qt_headers):
    """{header name: module} for every Qt module's class headers."""
    modules = {}
    if not qt_headers or not os.path.isdir(qt_headers):
        return modules
    for module in sorted(os.listdir(qt_headers)):
        folder = os.path.join(qt_headers, module)
        if module.startswith("Qt") and os.path.isdir(folder):
            modules.setdefault(module, module)
            for name in os.listdir(folder):
                modules.setdefault(name, module)
    return modules


def resolve_quoted(root, source_dir, name):
    for base in [source_dir] + [os.path.join(root, r) for r in INCLUDE_ROOTS]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    # Generated headers live in the build tree under the folder that generates them.
    first = name.split("/", 1)[0]
    for base in INCLUDE_ROOTS:
        if os.path.isdir(os.path.join(root, base, first)) and "/" in name:
            return os.path.normpath(os.path.join(base, name))
    return None


def qt_module_of(name, modules):
    first = name.split("/", 1)[0]
    if first.startswith("Qt") and first in modules and "/" in name:
        return first
    return modules.get(name) if "/" not in name else None


def check(root, table, modules):
    cache = {}
    problems = []
    for top in CHECKED_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, file_name)
                relative = os.path.relpath(path, root)
                layer = layer_of(relative, table)
                if layer is None:
                    problems.append(f"{relative}: its folder has no line in the layer table")
                    continue
                allowed = allowed_for(layer, table, cache)
                problems += check_file(root, path, relative, layer, allowed, table, modules)
    return problems


def check_file(root, path, relative, layer, allowed, table, modules):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            spelled = f'"{name}"' if quote == '"' else f"<{name}>"
            if quote == "<":
                module = qt_module_of(name, modules)
                if module is None:
                    continue
                target = "Qt:" + module[2:]
            else:
                found = resolve_quoted(root, os.path.dirname(path), name)
                if found is None:
                    problems.append(f"{relative}:{number}: #include {spelled}: no such file")
                    continue
                target = layer_of(found, table)
                if target is None:
                    problems.append(f"{relative}:{number}: #include {spelled}: "
                                    f"{found} lies in no layer of the table")
                    continue
            if target not in allowed:
                problems.append(f"{relative}:{number}: #include {spelled}: "
                                f"{layer} may not include from {target}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks includes against the layer table.")
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"))
    parser.add_argument("--qt-headers", default="")
    options = parser.parse_args()
    try:
        table = read_table(options.table)
        problems = check(options.root, table, qt_modules(options.qt_headers))
    except TableError as error:
        print(error, file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering in {options.table}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
