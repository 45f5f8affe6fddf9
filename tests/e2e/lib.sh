# What the end-to-end scripts share; they run under tests/e2e/with-x.sh and start with
#   . "$(dirname "$0")/../lib.sh"
# Every wait has a limit; when it runs out the script says what it waited for and ends, so that a
# fault fails fast and at its own step. The message goes to the script's standard output (kept as
# fd 9, also inside $(...)), where the test compares it with the expected steps.
set -u
exec 9>&1

# The windows, by name (xdotool's regular expressions).
PRESENTER_WINDOW='^蓝湾晚会出题系统$'
PRESENTER_QUESTION='^提示$'
PRESENTER_SETTINGS='^设置$'
EDITOR_WINDOW='^蓝湾题库制作修改软件  适合知识竞赛$'
EDITOR_MESSAGE='^蓝湾题库制作$'
EDITOR_CONFIRM='^系统提示$'
LAST_RESORT='^Application Error$'
# And by class: the presenter's popup menu has no name.
PRESENTER_CLASS='^quiz_presenter$'

LIMIT=20 # seconds one step may wait

lib_tmp=$(mktemp -d)
pid=
lib_cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$lib_tmp"
}
trap lib_cleanup EXIT
trap 'exit 143' TERM
trap 'exit 1' USR1

# fail <message>: says it and ends the script, also from inside $(...).
fail() {
    echo "$*" >&9
    kill -USR1 $$
    exit 1
}

now() { read -r _up _ </proc/uptime; echo "${_up%.*}"; }

# wait_for [-q] [-t seconds] <what> <shell condition>: polls the condition until it holds, at
# most $LIMIT seconds; when it runs out, fails the script (with -q: returns 1).
wait_for() {
    _wq=; _wt=$LIMIT
    [ "$1" = -q ] && { _wq=1; shift; }
    [ "$1" = -t ] && { _wt=$2; shift 2; }
    _ww=$1; shift
    _we=$(($(now) + _wt))
    until eval "$*"; do
        if [ "$(now)" -ge $_we ]; then
            [ -n "$_wq" ] || fail "timed out after $_wt s waiting for $_ww"
            return 1
        fi
        sleep 0.1
    done
}

# The first visible window whose name matches, or nothing.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Whether the window (an id) is mapped and shown.
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# wait_window <name> <what>: waits for a visible window of that name; prints its id.
wait_window() {
    _wn=$1
    wait_for "$2" '_wid=$(visible "$_wn"); [ -n "$_wid" ]' && echo "$_wid"
}
# wait_gone <window> <what>
wait_gone() {
    _wg=$1
    wait_for "$2" '! shown "$_wg"'
}

# send_key <window> <keys> <what> <condition>: activates the window, sends the keys and waits for
# the state they cause. A key sent before the program is ready for it can be lost, so while the
# window is still shown and the state has not come, the keys are sent again (at most 3 times).
send_key() {
    _kw=$1; _kk=$2; _kwhat=$3; _kc=$4
    for _kt in 4 8 12; do
        if shown "$_kw"; then
            timeout 10 xdotool windowactivate --sync "$_kw" key $_kk 2>/dev/null
        fi
        wait_for -q -t $_kt "" "$_kc" && return 0
    done
    fail "timed out after 24 s waiting for $_kwhat (sent $_kk 3 times)"
}
# close_with <window> <keys> <what>: send_key until the window has gone.
close_with() {
    _cw=$1
    send_key "$1" "$2" "$3" '! shown "$_cw"'
}
# quit_with <window> <keys> <what> [<name> <note>]: send_key until the program has ended. Prints
# the note once if a window of that name shows meanwhile (a box, which would keep it running).
quit_with() {
    _qn=${4:-}; _qnote=${5:-}; _qseen=
    send_key "$1" "$2" "$3" '[ -n "$_qn" ] && [ -z "$_qseen" ] && [ -n "$(visible "$_qn")" ] &&
        { _qseen=1; echo "$_qnote"; }; ! running'
}

# Whether two pictures differ, or are the same (an error, such as a missing file, is neither).
differ() { compare -metric AE "$1" "$2" null: 2>/dev/null; [ $? -eq 1 ]; }
same() { compare -metric AE "$1" "$2" null: 2>/dev/null; }

# handled [-c WxH+X+Y] <window> <key> <what>: proves that the program has handled all input sent
# to the window so far. The key (Tab, shift+Tab) moves the focus to another button, visibly (in
# the part of the window given, one where no caret blinks); the program handles its input in
# order, so once the window shows the change, the earlier input was handled.
handled() {
    _hc=
    [ "$1" = -c ] && { _hc="-crop $2"; shift 2; }
    _hw=$1
    import -window "$1" $_hc "$lib_tmp/before.png" 2>/dev/null
    timeout 10 xdotool windowactivate --sync "$1" key "$2" 2>/dev/null
    wait_for "$3" 'import -window "$_hw" $_hc "$lib_tmp/after.png" 2>/dev/null &&
        differ "$lib_tmp/before.png" "$lib_tmp/after.png"'
}

# wm_handled: proves that the window manager has handled all input sent so far (keys it takes,
# such as Alt+F4): it handles its events in order, so once it shows one more desktop asked for
# now, the earlier ones were handled. (One more virtual desktop changes nothing here.)
desktops() { xprop -root _NET_NUMBER_OF_DESKTOPS | sed 's/.*= //'; }
wm_handled() {
    _wd=$(($(desktops) + 1))
    xdotool set_num_desktops $_wd
    wait_for "the window manager to show $_wd desktops" '[ "$(desktops)" = $_wd ]'
}

# start <program> [args]: starts it in the background as $pid, killed if the script ends first.
start() {
    "$@" &
    pid=$!
}
# Whether $pid runs (not ended, not a zombie waiting for this shell).
running() {
    { read -r _rs </proc/$pid/stat; } 2>/dev/null || return 1
    _rs=${_rs##*) }
    [ "${_rs%% *}" != Z ]
}
# wait_exit: waits for $pid to end and prints "exit: <code>".
wait_exit() {
    wait_for "the program to exit" '! running'
    wait $pid
    _code=$?
    pid=
    echo "exit: $_code"
}
# The open popup menu's id, or nothing: the program's shown window the window manager does not
# manage.
popup_menu() {
    for _pm in $(xdotool search --onlyvisible --classname "$PRESENTER_CLASS" 2>/dev/null); do
        if xwininfo -id "$_pm" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            echo "$_pm"
            return
        fi
    done
}
# open_menu <x> <y>: right click there, waits for the menu to show; $menu is its id, and
# MENU_X, MENU_Y, MENU_W, MENU_H its place.
open_menu() {
    xdotool mousemove "$1" "$2" click 3
    wait_for "the popup menu after a right click at $1,$2" 'menu=$(popup_menu); [ -n "$menu" ]'
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    MENU_X=$X; MENU_Y=$Y; MENU_W=$WIDTH; MENU_H=$HEIGHT
}
# menu_item <n>: clicks an item of the open menu: 1 "系统设置", 2 "最小化", 3 "退出系统" (items
# 22 pixels high, the separator between the first two), and waits for the menu to close.
menu_item() {
    case $1 in
    1) _my=$((MENU_Y + 11)) ;;
    2) _my=$((MENU_Y + MENU_H - 33)) ;;
    *) _my=$((MENU_Y + MENU_H - 11)) ;;
    esac
    xdotool mousemove $((MENU_X + 30)) "$_my" click 1
    wait_gone "$menu" "the menu to close after a click on its item $1"
}

# presenter_delivery <presenter> <media folder> <opt.ini> <db.DLL> <db.key>: a delivery folder
# made of them, as $work (removed when the script ends).
presenter_delivery() {
    work=$lib_tmp/delivery
    mkdir -p "$work" && cp "$1" "$work/quiz_presenter" || exit 90
    for _f in bg.jpg welcome.jpg next.png di.wav 0.wav; do cp "$2/$_f" "$work/" || exit 90; done
    cp "$3" "$work/opt.ini" && cp "$4" "$work/db.DLL" && cp "$5" "$work/db.key" || exit 90
}

# window_names <window> <name> <icon name>: the names the window system holds for the window
# (WM_NAME, _NET_WM_NAME, WM_ICON_NAME, _NET_WM_ICON_NAME); prints them, or what differs and
# ends the script.
window_names() {
    _names=$(xprop -id "$1" WM_NAME _NET_WM_NAME WM_ICON_NAME _NET_WM_ICON_NAME |
        sed 's/([A-Z0-9_]*) = / = /')
    _expected="WM_NAME = \"$2\"
_NET_WM_NAME = \"$2\"
WM_ICON_NAME = \"$3\"
_NET_WM_ICON_NAME = \"$3\""
    if [ "$_names" != "$_expected" ]; then
        printf 'expected:\n%s\nxprop -id %s shows:\n%s\n' "$_expected" "$1" "$_names"
        exit 1
    fi
    echo "$_names"
}

# The program's windows that a taskbar lists, one "id name" a line: managed by the window
# manager (_NET_CLIENT_LIST), of the process $pid, transient for no other window, not kept off
# the taskbar (_NET_WM_STATE_SKIP_TASKBAR) and of the normal type (or of none).
taskbar_windows() {
    for _tw in $(xprop -root _NET_CLIENT_LIST | sed 's/^[^#]*#//; s/,/ /g'); do
        _tp=$(xprop -id "$_tw" _NET_WM_PID WM_TRANSIENT_FOR _NET_WM_STATE _NET_WM_WINDOW_TYPE \
            2>/dev/null) || continue
        echo "$_tp" | grep -q "^_NET_WM_PID(CARDINAL) = $pid\$" || continue
        echo "$_tp" | grep -q '^WM_TRANSIENT_FOR(WINDOW)' && continue
        echo "$_tp" | grep -q _NET_WM_STATE_SKIP_TASKBAR && continue
        echo "$_tp" | grep '^_NET_WM_WINDOW_TYPE(ATOM)' | grep -qv _NET_WM_WINDOW_TYPE_NORMAL &&
            continue
        echo "$((_tw)) $(xdotool getwindowname "$_tw")"
    done
}
# only_on_taskbar <window> <what>: fails unless that window is the only one a taskbar lists.
only_on_taskbar() {
    _ot=$(taskbar_windows)
    [ "$_ot" = "$1 $(xdotool getwindowname "$1")" ] ||
        fail "$2: a taskbar lists, where it should list only window $1:
$_ot"
}

# The whole window, frame and title bar included, as "WxH+X+Y": the window's place on the
# screen less the frame the window manager says it put around it (_NET_FRAME_EXTENTS); nothing
# before it has said. (xdotool getwindowgeometry adds the frame's offset to a framed window's
# place: xwininfo gives the place itself.)
whole_window() {
    _wx=$(xwininfo -id "$1" 2>/dev/null) || return 0
    _we=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ -n "$_we" ] || return 0
    set -- $_we $(echo "$_wx" | sed -n 's/^ *Absolute upper-left [XY]: *//p; s/^ *Width: *//p;
        s/^ *Height: *//p')
    # left right top bottom x y width height
    echo "$(($7 + $1 + $2))x$(($8 + $3 + $4))+$(($5 - $1))+$(($6 - $3))"
}
# centred <window> <what>: waits for the whole window to sit in the middle of the screen, its
# centre within 3 pixels of the screen's each way; says where it is when it does not.
screen_size() { xwininfo -root | sed -n 's/^ *Width: *//p; s/^ *Height: *//p' | paste -sd x; }
off_centre() { # prints "dx dy" of the whole window's centre from the screen's, doubled
    _ow=$(whole_window "$1")
    [ -n "$_ow" ] || return 1
    set -- $(echo "$_ow" | tr 'x+' '  ') $(screen_size | tr x ' ')
    echo "$((2 * $3 + $1 - $5)) $((2 * $4 + $2 - $6))"
}
is_centred() {
    _co=$(off_centre "$1") || return 1
    set -- $_co
    [ ${1#-} -le 6 ] && [ ${2#-} -le 6 ]
}
centred() {
    _cw=$1
    wait_for -q "" 'is_centred "$_cw"' ||
        fail "$2: the whole window is $(whole_window "$_cw") on a screen of $(screen_size)," \
            "not centred within 3 pixels"
}
