# The notice in video memory: the box's cells and attribute at the cursor
# PLIX started from, the maker's line below it after the space bar, the
# window scrolled for a start on the last row, on each kind of adapter.
# Sourced by run.sh.

space=3920
enter=1C0D

# screen_case NAME MACHINE START KEY LINES: PLIX started with the cursor at
# START (row,column) on a screen full of a pattern; KEY comes after four
# clock ticks of chime. The screen must then hold LINES (a file of lines
# as PLIX writes them) placed by the text window's rules, and nothing else
# changed; the machine must be as before.
screen_case() {
    local name=$1 machine=$2 start=$3 key=$4 lines=$5
    begin_test "screen: $name" || return 0
    dos_case "$test_name"
    case_machine=$machine
    dos_plix "$start" "/K:4,$key"
    if dos_run; then
        expect_exit 0
        expect_ticks 4 11
        expect_screen_and_machine --lines "$lines"
    fi
    end_test
}

screen_tests() {
    screen_case "box at row 10, Enter: nothing below it" svga_s3 10,1 "$enter" "$work/box"
    screen_case "box at row 10, space: the maker's line below it" svga_s3 10,1 "$space" \
        "$work/box-and-copyright"
    screen_case "start on the last row: the window scrolls, row 25 untouched" svga_s3 25,1 \
        "$enter" "$work/box"
    screen_case "start on the last row, space: one more scroll" svga_s3 25,1 "$space" \
        "$work/box-and-copyright"
    screen_case "start at column 10: the first line begins there" svga_s3 5,10 "$enter" "$work/box"
    screen_case "start at column 50: a line break first" svga_s3 5,50 "$enter" "$work/box"
    screen_case "start on row 24, the window's last row" svga_s3 24,1 "$enter" "$work/box"
    local machine
    for machine in ega cga hercules; do
        screen_case "on $machine" "$machine" 10,1 "$space" "$work/box-and-copyright"
    done
}
