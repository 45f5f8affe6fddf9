#!/bin/sh
# The editor started without db.DLL: the connection's box, then "Application Error", exit 1.
#   startup_failure.sh <editor> <working dir> <shots dir>
set -u
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
"$exe" &
pid=$!
box() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -1; }

first=$(box '^蓝湾题库制作$') || { echo "no first box"; kill $pid; exit 91; }
echo "box: $(xdotool getwindowname "$first")"
import -window root "$shots/first-box.png"
if xdotool search --onlyvisible --name '修改软件' >/dev/null 2>&1; then echo "main window shown"; fi
xdotool windowactivate --sync "$first" key Return

second=$(box '^Application Error$') || { echo "no second box"; kill $pid; exit 92; }
echo "box: $(xdotool getwindowname "$second")"
import -window root "$shots/second-box.png"
if xdotool search --onlyvisible --name '修改软件' >/dev/null 2>&1; then echo "main window shown"; fi
xdotool windowactivate --sync "$second" key Return

wait $pid
echo "exit: $?"
