#!/bin/sh
# Runs one test process. A failure is final, except for one known fault outside our code: at
# exit LeakSanitizer's tracer now and then crashes reading the thread-local data of libraries the
# engine loads (every process that loads the engine has libvips and what it needs). That run is
# repeated (four times at most), recognised by the tracer's own message.
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
attempt=1
while :; do
    "$@" >"$log" 2>&1
    status=$?
    cat "$log"
    [ "$status" -eq 0 ] && exit 0
    if [ "$attempt" -ge 5 ] || ! grep -q 'Tracer caught signal' "$log" \
        || ! grep -q 'LeakSanitizer has encountered a fatal error' "$log"; then
        exit "$status"
    fi
    echo "run_test.sh: LeakSanitizer's tracer crashed at exit; running again" >&2
    attempt=$((attempt + 1))
done
