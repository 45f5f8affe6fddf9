#!/bin/sh
# The names the window system knows the editor's window by: its caption as window name, as its
# title bar shows it, and the application title as icon name.
#   window_names.sh <editor> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when the names are right.
. "$(dirname "$0")/../lib.sh"
caption='蓝湾题库制作修改软件  适合知识竞赛'
work=$lib_tmp/delivery
mkdir -p "$work" && cp "$1" "$work/bank_editor" && cp "$2" "$work/db.DLL" &&
    cp "$3" "$work/db.key" || exit 90
cd "$work" || exit 90
start ./bank_editor
win=$(wait_window "$EDITOR_WINDOW" "the editor's window") || exit 91
window_names "$win" "$caption" 蓝湾题库制作
