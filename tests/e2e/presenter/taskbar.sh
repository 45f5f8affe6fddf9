#!/bin/sh
# The presenter's one taskbar button: of all its windows a taskbar lists only the main window,
# also while the welcome screen or the settings dialog (twice) is up and while minimised; the
# welcome screen and the dialog stay above the main window.
#   taskbar.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; one line a step, exit code 0 when every step held.
. "$(dirname "$0")/../lib.sh"
presenter_delivery "$@"
grep -q "$(printf '^huanying=1\r$')" "$work/opt.ini" || { echo "the delivered opt.ini has no huanying=1"; exit 90; }
cd "$work" || exit 90
start ./quiz_presenter
welcome=$(wait_window '^欢迎 可设置不显示或提前显示$' "the welcome screen") || exit 91
win=$(wait_window "$PRESENTER_WINDOW" "the main window behind the welcome screen") || exit 91
top() { [ $(($(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*[ ,]//'))) -eq "$1" ]; }
wait_for "the welcome screen on top of the stack" 'top "$welcome"'
only_on_taskbar "$win" "with the welcome screen up" && echo "welcome screen: only the main window"

xdotool mousemove 960 540 click 1
wait_gone "$welcome" "the welcome screen to fade after a click"
only_on_taskbar "$win" "after the welcome screen" && echo "after the fade: only the main window"

for n in 1 2; do
    open_menu 800 700
    menu_item 1
    dlg=$(wait_window "$PRESENTER_SETTINGS" "the settings dialog after 系统设置 ($n)") || exit 92
    wait_for "the settings dialog on top of the stack ($n)" 'top "$dlg"'
    only_on_taskbar "$win" "with the settings dialog up ($n)" &&
        echo "settings dialog $n: only the main window"
    close_with "$dlg" alt+F4 "the settings dialog to close after Alt+F4 ($n)"
done

open_menu 800 700
menu_item 2
wait_for "the window to be minimised after 最小化" 'xprop -id "$win" WM_STATE | grep -q Iconic'
only_on_taskbar "$win" "while minimised" && echo "minimised: only the main window"
timeout 10 xdotool windowactivate --sync "$win" 2>/dev/null
wait_for "the window restored" 'xprop -id "$win" WM_STATE | grep -q Normal'
only_on_taskbar "$win" "after the restore" && echo "restored: only the main window"
