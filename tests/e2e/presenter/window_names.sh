#!/bin/bash
# The names the window system knows the presenter's main window by: the application title as
# window name and icon name (no title bar shows the caption "verederi").
#   window_names.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when every name is the title.
set -u
exe=$1 media=$2 optini=$3 db=$4 key=$5
title=蓝湾晚会出题系统

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp "$exe" "$work/quiz_presenter" || exit 90
for f in bg.jpg welcome.jpg next.png di.wav 0.wav; do cp "$media/$f" "$work/" || exit 90; done
cp "$db" "$work/db.DLL" && cp "$key" "$work/db.key" || exit 90
sed 's/^huanying=1\r$/huanying=0\r/' "$optini" >"$work/opt.ini" || exit 90

# Qt writes WM_NAME in the locale's encoding, as a desktop session's UTF-8 one; xprop reads the
# compound texts back in it.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

cd "$work" || exit 90
./quiz_presenter &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -1)
[ -n "$win" ] || { echo "no window named $title"; exit 91; }

names=$(xprop -id "$win" WM_NAME _NET_WM_NAME WM_ICON_NAME _NET_WM_ICON_NAME |
        sed 's/([A-Z0-9_]*) = / = /')
expected="WM_NAME = \"$title\"
_NET_WM_NAME = \"$title\"
WM_ICON_NAME = \"$title\"
_NET_WM_ICON_NAME = \"$title\""
if [ "$names" != "$expected" ]; then
    printf 'expected:\n%s\nxprop -id %s shows:\n%s\n' "$expected" "$win" "$names"
    exit 1
fi
echo "$names"
