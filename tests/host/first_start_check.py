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

START_LIMIT = 60
QUIT_LIMIT = 30


def wait_until(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return None


def read_probe(program, path):
    """One UI probe document; SIGUSR1 asks for it."""
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
    program.send_signal(signal.SIGUSR1)
    written = wait_until(lambda: os.path.exists(path), 5)
    if not written:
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
    """Starts the program in a fresh environment and runs check(program, env, startup_log) on
    it; 0 when it passes, else 1 with why and the program's output on stderr."""
    with tempfile.TemporaryDirectory(prefix="vesk-first-start-") as root:
        env = fresh_environment(root, **extra)
        startup_log = os.path.join(env["XDG_STATE_HOME"], "Vesk Studio", "startup.log")
        with open(os.path.join(root, "output.log"), "w+", encoding="utf-8") as output:
            program = subprocess.Popen([executable], env=env, stdout=output,
                                       stderr=subprocess.STDOUT)
            failure = check(program, env, startup_log)
            if program.poll() is None:
                program.kill()
                program.wait()
            output.seek(0)
            if failure:
                print(failure, file=sys.stderr)
                print(output.read()[-6000:], file=sys.stderr)
                return 1
    return 0


def startup_log_has(startup_log, event):
    if not os.path.exists(startup_log):
        return False
    with open(startup_log, encoding="utf-8") as log:
        return event in log.read()


def quit_by_sigterm(program):
    """Why SIGTERM does not end the program cleanly, or None."""
    program.send_signal(signal.SIGTERM)
    try:
        code = program.wait(QUIT_LIMIT)
    except subprocess.TimeoutExpired:
        return "SIGTERM did not end the program within %d s" % QUIT_LIMIT
    return None if code == 0 else "SIGTERM ended the program with %d" % code


def check(program, env, startup_log):
    """Why the start fails the operator, or None."""

    # SIGUSR1 ends a program whose probe is not listening yet: wait for the first frame.
    def first_frame():
        return startup_log_has(startup_log, "main_screen.first_frame")

    if not wait_until(lambda: program.poll() is not None or first_frame(), START_LIMIT):
        return "no first frame within %d s" % START_LIMIT
    if program.poll() is not None:
        return "the program ended on its own with %d" % program.returncode

    def wizard_shown():
        probe = read_probe(program, env["VESK_UI_PROBE"])
        return probe if probe and "setup_dialog" in widget_texts(probe) else None

    probe = wait_until(wizard_shown, START_LIMIT)
    if not probe:
        return "the Add Printer wizard did not ask for a printer"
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

    return quit_by_sigterm(program)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
