#!/bin/sh
# The editor started without db.DLL: the connection's box, then "Application Error", each
# centred on the screen; exit 1.
#   startup_failure.sh <editor> <working dir> <shots dir>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
start "$exe"

first=$(wait_window "$EDITOR_MESSAGE" "the connection's box") || exit 91
echo "box: $(xdotool getwindowname "$first")"
centred "$first" "the connection's box"
import -window root "$shots/first-box.png"
[ -n "$(visible "$EDITOR_WINDOW")" ] && echo "main window shown"
close_with "$first" Return "the connection's box to close after Return"

second=$(wait_window "$LAST_RESORT" "the Application Error box") || exit 92
echo "box: $(xdotool getwindowname "$second")"
centred "$second" "the Application Error box"
import -window root "$shots/second-box.png"
[ -n "$(visible "$EDITOR_WINDOW")" ] && echo "main window shown"
quit_with "$second" Return "the editor to exit after Return on Application Error"

wait_exit
