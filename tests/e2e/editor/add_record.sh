#!/bin/sh
# Starts the editor in its delivery folder, clicks the second row, types into both memos, clicks
# "保存添加" and closes the window.
#   add_record.sh <editor> <working dir> <shots dir>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$EDITOR_WINDOW" "the editor's window") || exit 91
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window: ${WIDTH}x${HEIGHT}"
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# The keys below go where the focus is.
timeout 10 xdotool windowactivate --sync "$win"

# Client area 862 x 562: the grid's second data row, below its title row.
click 200 473
import -window root "$shots/row-clicked.png"
# The end of the question memo, then of the answer memo.
click 400 80
xdotool key ctrl+End; xdotool type --delay 30 ' e2e-Q'
click 400 270
xdotool key ctrl+End; xdotool type --delay 30 ' e2e-A'
import -window root "$shots/typed.png"
click 307 413   # 保存添加
import -window root "$shots/saved.png"
# Closing the window proves the click was handled: a box would block it, and is watched for.
quit_with "$win" alt+F4 "the editor to exit after Alt+F4" "$EDITOR_MESSAGE" "a box showed"
wait_exit
