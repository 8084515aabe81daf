#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
"""The real program's first start on a display, as an operator meets it.

With fresh folders the window comes up on Home with no recent projects, the Add Printer wizard
asks for a printer, and a SIGTERM while it waits ends the program with 0: nothing crashes, hangs
or is left behind at quit (the sanitizers of a test build would turn that into another code).

usage: first_start_check.py PROGRAM   (run under xvfb-run: it needs a display)
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

# Every wait is for an event; this is only the net under a program that hangs, shared by all of
# them and below ctest's own timeout, so that the reason and the program's output are printed. A
# first start on a busy machine reads the libraries and fonts from a cold disk.
PATIENCE = 240


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        return max(0.0, self.end - time.monotonic())


def wait_until(condition, deadline):
    while True:
        value = condition()
        if value or not deadline.left():
            return value or None
        time.sleep(min(0.2, deadline.left()))


def read_probe(program, path, deadline):
    """One UI probe document; SIGUSR1 asks for it, and the probe replaces the file whole."""
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
    program.send_signal(signal.SIGUSR1)
    written = wait_until(lambda: os.path.exists(path) or program.poll() is not None, deadline)
    if not written or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as document:
        return json.load(document)


def widget_texts(probe):
    return {widget["name"]: widget["text"] for widget in probe["widgets"]}


def main(argv):
    if len(argv) != 2 or not os.environ.get("DISPLAY"):
        print(__doc__, file=sys.stderr)
        return 2
    return run_check(argv[1], check)


def fresh_environment(root, **extra):
    """English, fresh folders under root, a UI probe file, and the extra variables."""
    env = dict(os.environ, LC_ALL="C.UTF-8", VESK_UI_PROBE=os.path.join(root, "probe.json"),
               **extra)
    env.pop("LANGUAGE", None)
    for variable in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        env[variable] = os.path.join(root, variable.lower())
        os.makedirs(env[variable], mode=0o700)
    env.pop("USERPROFILE", None)
    return env


def run_check(executable, check, **extra):
    """Starts the program in a fresh environment and runs check(program, env, startup_log,
    deadline) on it; 0 when it passes, else 1 with why and the program's output on stderr."""
    with tempfile.TemporaryDirectory(prefix="vesk-first-start-") as root:
        env = fresh_environment(root, **extra)
        startup_log = os.path.join(env["XDG_STATE_HOME"], "Vesk Studio", "startup.log")
        with open(os.path.join(root, "output.log"), "w+", encoding="utf-8") as output:
            program = subprocess.Popen([executable], env=env, stdout=output,
                                       stderr=subprocess.STDOUT)
            failure = check(program, env, startup_log, Deadline(PATIENCE))
            if program.poll() is None:
                program.kill()
                program.wait()
            output.seek(0)
            if failure:
                print(failure, file=sys.stderr)
                print(output.read()[-6000:], file=sys.stderr)
                if os.path.exists(startup_log):
                    with open(startup_log, encoding="utf-8") as log:
                        print(log.read()[-3000:], file=sys.stderr)
                return 1
    return 0


def startup_log_has(startup_log, event):
    if not os.path.exists(startup_log):
        return False
    with open(startup_log, encoding="utf-8") as log:
        return event in log.read()


def quit_by_sigterm(program, deadline):
    """Why SIGTERM does not end the program cleanly, or None."""
    program.send_signal(signal.SIGTERM)
    try:
        code = program.wait(deadline.left())
    except subprocess.TimeoutExpired:
        return "SIGTERM did not end the program within %d s" % PATIENCE
    return None if code == 0 else "SIGTERM ended the program with %d" % code


def check(program, env, startup_log, deadline):
    """Why the start fails the operator, or None."""

    # SIGUSR1 ends a program whose probe is not listening yet: wait for the first frame.
    def first_frame():
        return startup_log_has(startup_log, "main_screen.first_frame")

    if not wait_until(lambda: program.poll() is not None or first_frame(), deadline):
        return "no first frame within %d s" % PATIENCE
    if program.poll() is not None:
        return "the program ended on its own with %d" % program.returncode

    def wizard_shown():
        probe = read_probe(program, env["VESK_UI_PROBE"], deadline)
        return probe if probe and "setup_dialog" in widget_texts(probe) else None

    probe = wait_until(lambda: program.poll() is not None or wizard_shown(), deadline)
    if program.poll() is not None:
        return "the program ended on its own with %d" % program.returncode
    if not probe:
        return "the Add Printer wizard did not ask for a printer within %d s" % PATIENCE
    texts = widget_texts(probe)
    expected = {
        "setup_title": "Add Printer",
        "recent-project-empty": "No recent projects yet",
        "project-title": "Untitled",
    }
    for name, text in expected.items():
        if texts.get(name) != text:
            return "%s shows %r, not %r" % (name, texts.get(name), text)
    if probe["title"] != "Untitled - Vesk Studio":
        return "the window is titled %r" % probe["title"]

    return quit_by_sigterm(program, deadline)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
