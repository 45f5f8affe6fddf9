#!/bin/sh
# The end of the desktop session: the signal ends the presenter with exit code 0 and no exit
# question, also while the question is already open.
#   session_end.sh <presenter> <working dir> <TERM|HUP> <with question: 0|1>
set -u
exe=$1; work=$2; sig=$3; question=$4
cd "$work" || exit 90
"$exe" &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^蓝湾晚会出题系统$' | head -1)
[ -n "$win" ] || { echo "no window"; kill $pid; exit 91; }
sleep 1
box_open() { xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -1; }
if [ "$question" = 1 ]; then
    xdotool windowactivate --sync "$win" key alt+F4
    i=0
    while [ -z "$(box_open)" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -n "$(box_open)" ] && echo "question open"
fi
kill -"$sig" $pid
# Until the program has ended (at most 30 s): a question shown meanwhile would keep it running.
i=0
while kill -0 $pid 2>/dev/null && [ $i -lt 300 ]; do
    [ "$question" = 0 ] && [ -n "$(box_open)" ] && { echo "a question showed"; break; }
    sleep 0.1; i=$((i + 1))
done
kill -0 $pid 2>/dev/null && { echo "still running"; kill -KILL $pid; }
wait $pid
echo "exit: $?"
