#!/bin/sh
# The names the window system knows the presenter's main window by: the application title as
# window name and icon name (no title bar shows the caption "verederi").
#   window_names.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when every name is the title.
. "$(dirname "$0")/../lib.sh"
title=蓝湾晚会出题系统
presenter_delivery "$@"
sed -i 's/^huanying=1\r$/huanying=0\r/' "$work/opt.ini" || exit 90
cd "$work" || exit 90
start ./quiz_presenter
win=$(wait_window "^$title\$" "the presenter's window") || exit 91
window_names "$win" "$title" "$title"
