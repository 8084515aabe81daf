#!/bin/sh
# Runs the fuzz targets of the test tree mutating, one after the other, each for SECONDS
# (default 60); with NAMES, only the fuzzers whose names contain one of them. What a run finds
# is kept in build/test/fuzz/<fuzzer>/: the inputs that reached new code in corpus/, crashes,
# leaks, timeouts and oversized allocations as crash-*, leak-*, timeout-*, oom-* files.
# A finding goes into the fuzzer's seed corpus in the tree once it is mended.
# Usage: scripts/fuzz.sh [SECONDS] [NAMES...]
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
list=build/test/fuzzers.txt
if [ ! -f "$list" ]; then
    echo "fuzz.sh: $list is missing; build the test tree first (make build-test)" >&2
    exit 64
fi
status=0
tab=$(printf '\t')
while IFS="$tab" read -r fuzzer seeds options; do
    name=$(basename "$fuzzer")
    if [ $# -gt 0 ]; then
        wanted=no
        for pattern in "$@"; do
            case "$name" in *"$pattern"*) wanted=yes ;; esac
        done
        [ "$wanted" = yes ] || continue
    fi
    work="build/test/fuzz/$name"
    mkdir -p "$work/corpus"
    echo "== $name, $seconds s"
    # shellcheck disable=SC2086 # the options are words
    if ! ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
        LSAN_OPTIONS=suppressions=tests/lsan.supp:print_suppressions=0 \
        "$fuzzer" $options -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" "$seeds"; then
        echo "== $name found something: see $work/" >&2
        status=1
    fi
done < "$list"
exit $status
