#!/bin/sh
# "删除选中" asks first, in a box centred on the screen that a taskbar does not list: Escape and
# closing the box (Alt+F4) answer nothing, Enter answers the default No.
#   confirm_box.sh <editor> <working dir> <shots dir>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$EDITOR_WINDOW" "the editor's window") || exit 91
xdotool mousemove --window "$win" 539 413 click 1   # 删除选中
box=$(wait_window "$EDITOR_CONFIRM" "the confirmation after 删除选中") || exit 92
echo "box: $(xdotool getwindowname "$box")"
centred "$box" "the confirmation"
only_on_taskbar "$win" "with the confirmation up"
import -window root "$shots/confirm.png"
# Each key is followed by a focus move the box shows, so the check after it comes when the key
# has been handled; the second one moves the focus back to the default button.
timeout 10 xdotool windowactivate --sync "$box" key Escape
handled "$box" Tab "the box to show the focus moved by Tab after Escape"
shown "$box" && echo "open after Escape"
timeout 10 xdotool windowactivate --sync "$box" key alt+F4
wm_handled
handled "$box" shift+Tab "the box to show the focus moved by shift+Tab after Alt+F4"
shown "$box" && echo "open after close"
close_with "$box" Return "the confirmation to close after Return"
# A message would show now; closing the window proves that none did, as it would block it.
quit_with "$win" alt+F4 "the editor to exit after Alt+F4" "$EDITOR_MESSAGE" "a message showed"
wait_exit
