#!/bin/sh
# The end of the desktop session: the signal ends the presenter with exit code 0 and no exit
# question, also while the question is already open.
#   session_end.sh <presenter> <working dir> <TERM|HUP> <with question: 0|1>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; sig=$3; question=$4
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$PRESENTER_WINDOW" "the presenter's window") || exit 91
if [ "$question" = 1 ]; then
    timeout 10 xdotool windowactivate --sync "$win" key alt+F4
    wait_window "$PRESENTER_QUESTION" "the exit question after Alt+F4" >/dev/null &&
        echo "question open"
fi
kill -"$sig" $pid
# A question shown meanwhile would keep it running.
asked=
wait_for "the presenter to end on SIG$sig" \
    '[ "$question" = 0 ] && [ -z "$asked" ] && [ -n "$(visible "$PRESENTER_QUESTION")" ] &&
        { asked=1; echo "a question showed"; }; ! running'
wait_exit
