#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
"""The real home around a test run: the tests run with homes of their own and leave it alone.

`snapshot` records, before the run, the real home's folders where the programs keep their files
(the home itself and its XDG folders, as the environment names them): the names each holds, and
every file below an entry named like the program, with its size and modification time. It also
makes the folder of the tests' own homes afresh. `compare`, after the run, fails naming each
entry that came, went or changed.

usage: real_home_check.py snapshot|compare SNAPSHOT TEST_HOMES
"""

import json
import os
import shutil
import sys


def folders():
    home = os.path.expanduser("~")

    def xdg(variable, default):
        value = os.environ.get(variable, "")
        return value if os.path.isabs(value) else os.path.join(home, default)

    return sorted({home, xdg("XDG_CONFIG_HOME", ".config"), xdg("XDG_DATA_HOME", ".local/share"),
                   xdg("XDG_CACHE_HOME", ".cache"), xdg("XDG_STATE_HOME", ".local/state")})


def ours(name):
    return "vesk" in name.lower()


def state():
    entries = {}
    for folder in folders():
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            path = os.path.join(folder, name)
            entries[path] = "entry"
            if not ours(name):
                continue
            for below, subfolders, files in os.walk(path):
                for file in files + subfolders:
                    full = os.path.join(below, file)
                    try:
                        info = os.lstat(full)
                    except OSError:
                        continue
                    entries[full] = "%d bytes, modified %d" % (info.st_size, info.st_mtime_ns)
    return entries


def main(argv):
    if len(argv) != 4 or argv[1] not in ("snapshot", "compare"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, snapshot, test_homes = argv[1:]
    if mode == "snapshot":
        shutil.rmtree(test_homes, ignore_errors=True)
        os.makedirs(test_homes)
        with open(snapshot, "w") as file:
            json.dump(state(), file)
        return 0
    with open(snapshot) as file:
        before = json.load(file)
    after = state()
    changes = ["came: " + path for path in sorted(after.keys() - before.keys())]
    changes += ["went: " + path for path in sorted(before.keys() - after.keys())]
    changes += ["changed: %s (%s, was %s)" % (path, after[path], before[path])
                for path in sorted(after.keys() & before.keys()) if after[path] != before[path]]
    if changes:
        print("the test run changed the real home:\n  " + "\n  ".join(changes), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
