#!/bin/sh
# Starts the presenter in its delivery folder (1920 x 1080 layout): drags the title by (+40, +25),
# starts the countdown and watches it go on under the menu, the settings dialog and the exit
# question (Alt+F4; Escape and the box's close do nothing; No returns), minimises and restores,
# then right click, "退出系统", Enter (Yes).
#   drag_menu_exit.sh <presenter> <working dir> <shots dir>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$PRESENTER_WINDOW" "the presenter's window") || exit 91
geometry() { eval "$(xdotool getwindowgeometry --shell "$win")"; echo "${WIDTH}x${HEIGHT}+${X}+${Y}"; }
wait_for -q "" '[ "$(geometry)" = 1920x1080+0+0 ]'
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window: ${WIDTH}x${HEIGHT}+${X}+${Y}"

key() { grep -a "^$1=" opt.ini | tr -d '\r' | cut -d= -f2; }
shot() { import -window root "$shots/$1.png"; }
# The countdown label's place (1620, 70), 72 points.
count_shot() { import -window root -crop 260x130+1610+60 "$shots/count-$1.png"; }
changed() { # does the countdown change under it?
    _under=$1
    count_shot "$_under-a"
    if wait_for -q -t 10 "" 'count_shot "$_under-b"; differ "$shots/count-$_under-a.png" "$shots/count-$_under-b.png"'; then
        echo "countdown under $1: changed"
    else
        echo "countdown under $1: still"
    fi
}
# area_shot <name> <geometry>
area_shot() { import -window root -crop "$2" "$lib_tmp/$1.png"; }
# The question's place, from opt.ini.
question_area="$(key wenti_width)x250+$(key wenti_left)+$(key wenti_top)"

# Drag the title label: pressed at (150, 110), released 40 right and 25 down.
shot start
xdotool mousemove 150 110 mousedown 1 mousemove 160 115 mousemove 175 125 mousemove 190 135 \
    mouseup 1
wait_for "the title's place in opt.ini after the drag" '[ "$(key biaoti_top)" = 105 ]'
echo "biaoti: $(key biaoti_left) $(key biaoti_top)"
shot dragged

# Two presses of the next control: a question, then the countdown. The second is 12 pixels off
# the first, so that the two never make a double click.
area_shot question-0 "$question_area"
xdotool mousemove $((WIDTH - 54)) $((HEIGHT - 85)) click 1
wait_for "a question after the first press" \
    'area_shot question-1 "$question_area"; differ "$lib_tmp/question-0.png" "$lib_tmp/question-1.png"'
count_shot before
xdotool mousemove $((WIDTH - 42)) $((HEIGHT - 85)) click 1
wait_for "the countdown after the second press" \
    'count_shot counting; differ "$shots/count-before.png" "$shots/count-counting.png"'
shot counting

# Under the menu.
open_menu 800 700 && echo "menu: $MENU_X+$MENU_Y"
shot menu
changed menu
xdotool key Escape
wait_gone "$menu" "the menu to close after Escape"

# Under the settings dialog, opened from the menu; the window system's close ends it.
open_menu 800 700 && echo "menu: $MENU_X+$MENU_Y"
menu_item 1
dlg=$(wait_window "$PRESENTER_SETTINGS" "the settings dialog after 系统设置") && echo "dialog open"
shot dialog
changed dialog
close_with "$dlg" alt+F4 "the settings dialog to close after Alt+F4" || echo "dialog still open"

# Alt+F4 asks the exit question; the countdown goes on under it.
timeout 10 xdotool windowactivate --sync "$win" key alt+F4
box=$(wait_window "$PRESENTER_QUESTION" "the exit question after Alt+F4") &&
    echo "box: $(xdotool getwindowname "$box")"
shot question
changed question
# Each key is followed by a focus move the box shows, so the check after it comes when the key
# has been handled; the second one moves the focus back to the default button.
timeout 10 xdotool windowactivate --sync "$box" key Escape
handled "$box" Tab "the question to show the focus moved by Tab after Escape"
shown "$box" && echo "open after Escape"
timeout 10 xdotool windowactivate --sync "$box" key alt+F4 # the box's own close
wm_handled
handled "$box" shift+Tab "the question to show the focus moved by shift+Tab after Alt+F4"
shown "$box" && echo "open after its close"
close_with "$box" "Tab space" "the question to close after No" && echo "closed after No"
running && echo "running after No"

# "最小化": the window goes; the window system brings it back full screen, still counting.
open_menu 800 700 && echo "menu: $MENU_X+$MENU_Y"
count_shot minimised-a
area_shot corner-a 49x49+1841+971
menu_item 2
wait_for "the window to be minimised after 最小化" 'xprop -id "$win" WM_STATE | grep -q Iconic' &&
    echo "minimised"
# Time for the countdown to go on while minimised.
sleep 2.5
timeout 10 xdotool windowactivate --sync "$win"
# Drawn again: the next control in its corner, as before.
wait_for "the window drawn again after its restore" \
    'area_shot corner-b 49x49+1841+971; same "$lib_tmp/corner-a.png" "$lib_tmp/corner-b.png"'
count_shot minimised-b
wait_for -q "" '[ "$(geometry)" = 1920x1080+0+0 ]'
echo "restored: $(geometry)"
differ "$shots/count-minimised-a.png" "$shots/count-minimised-b.png" &&
    echo "countdown while minimised: changed"
shot restored

# Right click, "退出系统", Enter answers the default Yes.
open_menu 800 700 && echo "menu: $MENU_X+$MENU_Y"
menu_item 3
box=$(wait_window "$PRESENTER_QUESTION" "the exit question after 退出系统") &&
    echo "box: $(xdotool getwindowname "$box")"
quit_with "$box" Return "the presenter to exit after Yes"
wait_exit
echo "biaoti after exit: $(key biaoti_left) $(key biaoti_top)"
