#!/bin/sh
# "删除选中" asks first: Escape and closing the box (Alt+F4) answer nothing, Enter answers the
# default No.
#   confirm_box.sh <editor> <working dir> <shots dir>
set -u
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
"$exe" &
pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^蓝湾题库制作修改软件  适合知识竞赛$' | head -1)
[ -n "$win" ] || { echo "no window"; kill $pid; exit 91; }
sleep 1
xdotool mousemove --window "$win" 539 413 click 1   # 删除选中
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^系统提示$' | head -1)
[ -n "$box" ] || { echo "no box"; kill $pid; exit 92; }
echo "box: $(xdotool getwindowname "$box")"
import -window root "$shots/confirm.png"
xdotool windowactivate --sync "$box" key Escape
sleep 0.5
if xdotool search --onlyvisible --name '^系统提示$' >/dev/null 2>&1; then echo "open after Escape"; fi
xdotool windowactivate --sync "$box" key alt+F4
sleep 0.5
if xdotool search --onlyvisible --name '^系统提示$' >/dev/null 2>&1; then echo "open after close"; fi
xdotool windowactivate --sync "$box" key Return
sleep 0.5
if xdotool search --onlyvisible --name '^系统提示$' >/dev/null 2>&1; then echo "open after Enter"; fi
if xdotool search --onlyvisible --name '^蓝湾题库制作$' >/dev/null 2>&1; then echo "a message showed"; fi
xdotool windowactivate --sync "$win" key alt+F4
wait $pid
echo "exit: $?"
