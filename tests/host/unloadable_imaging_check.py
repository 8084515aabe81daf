#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
"""The real program with an imaging library the loader cannot load, as an operator meets it.

A libvips of no bytes comes first in the loader's search path: the engine library, which links
it, cannot be loaded, and the window shows the start-up failure page with the reason it gives
for a missing or broken runtime; SIGTERM then ends the program with 0.

usage: unloadable_imaging_check.py PROGRAM   (run under xvfb-run: it needs a display)
"""

import os
import sys
import tempfile

from first_start_check import (PATIENCE, quit_by_sigterm, read_probe, run_check,
                               startup_log_has, wait_until, widget_texts)

EXPECTED = {
    "startup-failure-title": "Vesk Studio could not start",
    "startup-failure-body": "The native runtime is missing or incompatible. "
                            "Reinstall Vesk Studio or contact support.",
}


def check(program, env, startup_log, deadline):
    # The failure page's title bar is the start's last step; the probe listens by then.
    if not wait_until(lambda: program.poll() is not None or
                      startup_log_has(startup_log, "window.failure_title_bar.complete"),
                      deadline):
        return "the start did not end on a page within %d s" % PATIENCE
    if program.poll() is not None:
        return "the program ended on its own with %d" % program.returncode
    probe = read_probe(program, env["VESK_UI_PROBE"], deadline)
    if not probe:
        return "the UI probe did not answer"
    texts = widget_texts(probe)
    for name, text in EXPECTED.items():
        if texts.get(name) != text:
            return "%s shows %r, not %r" % (name, texts.get(name), text)
    return quit_by_sigterm(program, deadline)


def main(argv):
    if len(argv) != 2 or not os.environ.get("DISPLAY"):
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="vesk-unloadable-") as libraries:
        open(os.path.join(libraries, "libvips.so.42"), "wb").close()
        return run_check(argv[1], check, LD_LIBRARY_PATH=libraries)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
