#!/bin/sh
# The taskbar's close of the minimised presenter: the exit question shows on its own; No leaves
# the program running and minimised, Yes ends it with code 0.
#   taskbar_close.sh <presenter> <working dir> <net_close>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; net_close=$3
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$PRESENTER_WINDOW" "the presenter's window") || exit 91
iconic() { xprop -id "$win" WM_STATE | grep -q Iconic; }

# "最小化" from the menu.
open_menu 800 700
menu_item 2
wait_for "the window to be minimised after 最小化" iconic && echo "minimised"

"$net_close" "$win"
box=$(wait_window "$PRESENTER_QUESTION" "the exit question after the taskbar's close") &&
    echo "box: $(xdotool getwindowname "$box")"
close_with "$box" "Tab space" "the question to close after No" && echo "closed after No"
running && echo "running after No"
iconic && echo "still minimised"

"$net_close" "$win"
box=$(wait_window "$PRESENTER_QUESTION" "the exit question after the second taskbar's close") &&
    echo "box: $(xdotool getwindowname "$box")"
quit_with "$box" Return "the presenter to exit after Yes"
wait_exit
