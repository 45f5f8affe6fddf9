#!/bin/bash
# The names the window system knows the editor's window by: its caption as window name, as its
# title bar shows it, and the application title as icon name.
#   window_names.sh <editor> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when the names are right.
set -u
exe=$1 db=$2 key=$3
caption='蓝湾题库制作修改软件  适合知识竞赛'
title=蓝湾题库制作

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp "$exe" "$work/bank_editor" && cp "$db" "$work/db.DLL" && cp "$key" "$work/db.key" || exit 90

# Qt writes WM_NAME in the locale's encoding, as a desktop session's UTF-8 one; xprop reads the
# compound texts back in it.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

cd "$work" || exit 90
./bank_editor &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" | head -1)
[ -n "$win" ] || { echo "no window named $caption"; exit 91; }

names=$(xprop -id "$win" WM_NAME _NET_WM_NAME WM_ICON_NAME _NET_WM_ICON_NAME |
        sed 's/([A-Z0-9_]*) = / = /')
expected="WM_NAME = \"$caption\"
_NET_WM_NAME = \"$caption\"
WM_ICON_NAME = \"$title\"
_NET_WM_ICON_NAME = \"$title\""
if [ "$names" != "$expected" ]; then
    printf 'expected:\n%s\nxprop -id %s shows:\n%s\n' "$expected" "$win" "$names"
    exit 1
fi
echo "$names"
