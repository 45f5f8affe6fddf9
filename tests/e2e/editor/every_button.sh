#!/bin/sh
# Every button once, on a bank of two records, with the file read after each step:
# load and change the first record, clear the memos and add an empty record, delete it, delete
# every record, then a click on the blank row and an add on the closed query.
#   every_button.sh <editor> <working dir> <shots dir> <password>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; shots=$3; password=$4
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$EDITOR_WINDOW" "the editor's window") || exit 91
# The keys below go where the focus is.
timeout 10 xdotool windowactivate --sync "$win"

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
sql() {
    printf "PRAGMA key='%s';\nPRAGMA cipher_page_size=4096;\n%s\n" "$password" "$1" |
        sqlcipher db.DLL 2>&1 | grep -v '^ok$'
}
# Waits until the table holds n records, then prints them.
rows() {
    _n=$1
    wait_for "$1 records in the file" '[ "$(sql "SELECT count(*) FROM 题;")" = "$_n" ]'
    echo "rows: $(sql "SELECT group_concat(ifnull(题目, 'NULL') || '|' || ifnull(答案, 'NULL'), '; ')
                        FROM (SELECT * FROM 题 ORDER BY 编号);")"
}
# Waits for a box with this caption, notes it and its picture, answers it with keys and waits
# until it has gone.
box() {
    b=$(wait_window "^$1\$" "the box $1 ($2)") || return
    import -window root "$shots/$2.png"
    echo "box: $1"
    close_with "$b" "$3" "the box $1 ($2) to close after $3"
}
# Notes a box that shows although none should. A box would show while the click is handled; a
# focus move among the buttons, seen in the window, proves that it was.
nobox() {
    handled -c 862x30+0+398 "$win" Tab "the buttons to show the focus moved by Tab" >/dev/null
    if [ -n "$(visible "$EDITOR_MESSAGE|$EDITOR_CONFIRM")" ]; then
        echo "unexpected box"
    fi
}

# Client area 862 x 562: buttons at y 413, the grid's first data row at y 456.
click 200 456                       # loads 第一题 / 第一答
click 400 80; xdotool key ctrl+End type ' edited'
click 451 413                       # 保存修改
box 蓝湾题库制作 saved Return       # 信息修改成功！
rows 2
click 628 413                       # 清空编辑框
click 307 413                       # 保存添加: two empty texts
nobox
rows 3
click 539 413                       # 删除选中, the added record: Yes
box 系统提示 confirm-delete "shift+Tab space"
box 蓝湾题库制作 deleted Return     # 删除成功!
rows 2
click 768 413                       # 清空数据库（不可恢复）: Yes
box 系统提示 confirm-delete-all "shift+Tab space"
nobox
rows 0
import -window root "$shots/emptied.png"
click 200 456                       # the blank row: the field is gone with the closed query
box 蓝湾题库制作 field-not-found Return
click 307 413                       # 保存添加 on the closed query
box 蓝湾题库制作 add-failed Return  # 添加失败！
rows 0
quit_with "$win" alt+F4 "the editor to exit after Alt+F4"
wait_exit
