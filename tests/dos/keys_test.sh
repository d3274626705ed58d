# Keys put into the BIOS keyboard buffer while PLIX chimes, or before it
# starts: which end it and when, which bring the maker's line, which are
# dropped, which stay unread. Sourced by run.sh.

# key_case NAME KEYS LINES LEAST MOST [WAITING...]: PLIX started at row 10
# with KEYS (launcher /K options) fed in must end normally with exit code 0
# between LEAST and MOST clock ticks after its start, with LINES on the
# screen and the key entries WAITING still in the keyboard buffer.
key_case() {
    local name=$1 keys=$2 lines=$3 least=$4 most=$5
    shift 5
    begin_test "keys: $name" || return 0
    dos_case "$test_name"
    dos_plix 10,1 "$keys"
    if dos_run; then
        expect_exit 0
        expect_ticks "$least" "$most"
        expect_screen_and_machine --lines "$work/$lines" --keys-waiting "$@"
    fi
    end_test
}

key_tests() {
    # A key at tick 6 is read by the poll of the pass it falls in, at most
    # one pass (3.1 clock ticks) later. The space bar ends PLIX at that
    # poll; any other key after the pass that follows it.
    key_case "the space bar ends at its poll, with the maker's line" /K:6,3920 \
        box-and-copyright 6 10
    key_case "Enter ends after the pass that read it" /K:6,1C0D box 8 13
    key_case "Escape ends it like Enter" /K:6,011B box 8 13
    key_case "F1, an extended key, ends it" /K:6,3B00 box 8 13
    key_case "the grey Up key of an enhanced keyboard ends it" /K:6,48E0 box 8 13
    key_case "Ctrl+C ends it as a key, not as a break" /K:6,2E03 box 8 13
    # Dropped entries: a later key must still be needed to end it.
    key_case "Ctrl+Break is dropped" "/K:6,0000 /K:15,2D78" box 17 22
    key_case "the character FDh is dropped" "/K:6,00FD /K:15,2D78" box 17 22
    key_case "Alt+Esc, an extended key outside the accepted set, is dropped" \
        "/K:6,0100 /K:15,2D78" box 17 22
    # Typed ahead: read by the first poll, before any sound.
    key_case "a key typed ahead ends it after one note" /K:0,2D78 box 0 2
    key_case "a space typed ahead ends it at once" /K:0,3920 box-and-copyright 0 1
    key_case "of two keys typed ahead, the second stays unread" "/K:0,2D78 /K:0,1579" box 0 2 1579
}
