#!/bin/sh
# Runs one test process. A failure is final, except for one known fault outside our code: at
# exit LeakSanitizer's tracer now and then crashes reading the thread-local data of libraries the
# engine loads (every process that loads the engine has libvips and what it needs; on a busy
# machine some threads are still starting or ending then). That run is repeated, recognised by
# the tracer's own message; when the tracer crashes every time, the test's own verdict stands
# if its output says every test passed, since the leak check could not run at all.
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
attempt=1
while :; do
    "$@" >"$log" 2>&1
    status=$?
    cat "$log"
    [ "$status" -eq 0 ] && exit 0
    if ! grep -q 'Tracer caught signal' "$log" \
        || ! grep -q 'LeakSanitizer has encountered a fatal error' "$log"; then
        exit "$status"
    fi
    if [ "$attempt" -ge 5 ]; then
        if grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
            echo "run_test.sh: LeakSanitizer's tracer crashed at exit in every run; the tests passed" >&2
            exit 0
        fi
        exit "$status"
    fi
    echo "run_test.sh: LeakSanitizer's tracer crashed at exit; running again" >&2
    attempt=$((attempt + 1))
done
