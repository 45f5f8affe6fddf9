#!/bin/sh
# Every box sits in the middle of the screen as a whole window, title bar and frame included:
# the connection's box without db.DLL and the "Application Error" after it; the box of a cut
# bg.jpg; the exit question before and after a minimise and restore, and once more.
#   boxes_centred.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; one line a box, exit code 0 when each was centred.
. "$(dirname "$0")/../lib.sh"
presenter_delivery "$@"
sed -i "$(printf 's/^huanying=1\r$/huanying=0\r/')" "$work/opt.ini" || exit 90
cd "$work" || exit 90
# The first visible box (a dialog) of that name.
box_window() {
    for _bw in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        xprop -id "$_bw" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$_bw"
    done | head -1
}
# expect_exit <code>: waits for the program to end, with that code.
expect_exit() {
    wait_exit >"$lib_tmp/exit"
    echo "$(cat "$lib_tmp/exit")"
    [ "$(cat "$lib_tmp/exit")" = "exit: $1" ] || fail "expected exit code $1"
}
wait_box() {
    _wb=$1
    wait_for "$2" '_wbid=$(box_window "$_wb"); [ -n "$_wbid" ]' && echo "$_wbid"
}

mv db.DLL "$lib_tmp/db.DLL" || exit 90
start ./quiz_presenter
box=$(wait_box "$PRESENTER_WINDOW" "the connection's box without db.DLL") || exit 91
centred "$box" "the connection's box" && echo "connection's box: centred"
close_with "$box" Return "the connection's box to close after Return"
box=$(wait_box "$LAST_RESORT" "the Application Error box") || exit 91
centred "$box" "the Application Error box" && echo "Application Error: centred"
quit_with "$box" Return "the presenter to exit after Application Error"
expect_exit 1

mv "$lib_tmp/db.DLL" db.DLL && head -c 3000 bg.jpg >cut.jpg && mv cut.jpg bg.jpg || exit 90
start ./quiz_presenter
box=$(wait_box "$PRESENTER_WINDOW" "the box of the cut bg.jpg") || exit 91
centred "$box" "the box of the cut bg.jpg" && echo "picture's box: centred"
close_with "$box" Return "the picture's box to close after Return"
win=$(wait_window "$PRESENTER_WINDOW" "the presenter's window") || exit 91
question() { # <when>
    timeout 10 xdotool windowactivate --sync "$win" key alt+F4
    box=$(wait_window "$PRESENTER_QUESTION" "the exit question $1") || exit 92
    centred "$box" "the exit question $1" && echo "exit question $1: centred"
}
question "before minimising"
close_with "$box" "Tab space" "the question to close after No"
open_menu 800 700
menu_item 2
wait_for "the window to be minimised after 最小化" 'xprop -id "$win" WM_STATE | grep -q Iconic'
timeout 10 xdotool windowactivate --sync "$win" 2>/dev/null
wait_for "the window restored" 'xprop -id "$win" WM_STATE | grep -q Normal'
question "after a restore"
close_with "$box" "Tab space" "the question to close after No"
question "once more"
quit_with "$box" Return "the presenter to exit after Yes"
expect_exit 0
