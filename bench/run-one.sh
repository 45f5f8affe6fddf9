#!/bin/sh
# Runs one benchmark under its name (BENCH_NAME, for the bounds it notes) and notes how it ended
# in the results file (BENCH_RESULTS), so that the table shows one that crashed or failed.
#   bench/run-one.sh <name> command [args...]
name=$1
shift
BENCH_NAME=$name
export BENCH_NAME
"$@"
rc=$?
if [ -n "${BENCH_RESULTS:-}" ]; then printf '%s\texit\t%s\n' "$name" "$rc" >>"$BENCH_RESULTS"; fi
exit $rc
