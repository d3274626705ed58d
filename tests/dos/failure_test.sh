# Endings other than a key: start-up failures (the DOS version, memory), a
# fatal report after a critical error on redirected input or output, the
# closing prompt. Every one must still put the machine back. Sourced by
# run.sh.

# version_case NAME VERSION EXPECTED CODE: PLIX run under DOSBox's reported
# DOS VERSION (major minor) with input and output redirected; OUT.TXT must
# hold the bytes of the file EXPECTED and the exit code be CODE.
version_case() {
    begin_test "start-up: $1" || return 0
    dos_case "$test_name"
    dos_do "ver set $2"
    dos_plix 10,1 "" "< NUL > OUT.TXT"
    dos_do "ver set 5 0"
    if dos_run; then
        expect_exit "$4"
        expect_output "$3"
        expect_screen_and_machine --output-redirected
    fi
    end_test
}

# memory_case NAME PARAGRAPHS EXPECTED CODE [COMMAND...]: PLIX run with
# only PARAGRAPHS (hex) free for its environment and program, input and
# output redirected, after the DOS COMMANDs; OUT.TXT must hold the bytes of
# the file EXPECTED and the exit code be CODE.
memory_case() {
    begin_test "start-up: $1" || return 0
    dos_case "$test_name"
    local command
    for command in "${@:5}"; do dos_do "$command"; done
    dos_plix 10,1 "/M:$2" "< NUL > OUT.TXT"
    dos_do "ver set 5 0"
    if dos_run; then
        expect_exit "$4"
        expect_output "$3"
        expect_screen_and_machine --output-redirected
    fi
    end_test
}

# The sound queue's block cannot be had: 1000h paragraphs free leave PLIX a
# block a little smaller than 64 KB, and it needs all of it for itself and
# the block. A fatal report of run-time error 7 with its location follows,
# and the exit code is 7.
queue_memory_case() {
    begin_test "start-up: no memory for the sound queue: a fatal report" || return 0
    dos_case "$test_name"
    dos_plix 10,1 "/M:1000" "< NUL > OUT.TXT"
    if dos_run; then
        expect_exit 7
        report_findings "$python" "$dos_dir/check_report.py" "$(case_file OUT.TXT)" \
            --message "Out of memory"
        expect_screen_and_machine --output-redirected
    fi
    end_test
}

# With the console on both handles the report is followed by the closing
# prompt, which throws away the keys typed before it and waits for one.
closing_prompt_case() {
    begin_test "start-up: the closing prompt waits for a key typed after it" || return 0
    dos_case "$test_name"
    case_fill=""
    dos_do cls
    dos_plix 10,1 "/M:1000 /K:0,2D78 /K:20,1C0D"
    if dos_run; then
        expect_exit 7
        expect_ticks 20 22
        expect_screen_and_machine --closing-prompt "Out of memory"
    fi
    end_test
}

# Bytes of the DOS calls' stack that DOS and the interrupts coming during
# the calls use at most, when every interrupt handler but the BIOS's own
# moves to a stack of its own.
dos_stack_limit=96

# The words of LAUNCH.TXT's dosstack=: PLIX's timer interrupt, coming while
# DOS works on a stack of its own, took a stack of its own too.
expect_own_stack_in_dos() {
    local word used=""
    for word in $(tr -d '\r' 2>/dev/null <"$(case_file LAUNCH.TXT)"); do
        case $word in dosstack=*) used=${word#dosstack=} ;; esac
    done
    if [ -z "$used" ]; then
        problem "LAUNCH.TXT has no report of the DOS calls' stack"
        return
    fi
    measured "the DOS calls' stack had $used bytes in use at most"
    [ "$used" -le "$dos_stack_limit" ] ||
        problem "$used bytes of DOS's stack in use, more than $dos_stack_limit: an interrupt of PLIX ran on it"
}

# A divide error in a clock tick that PLIX passed on, from a faulty handler
# chained to INT 1Ch: PLIX reports it, and its prompt must get the key typed
# after it, although the trap never went back to the timer interrupt it was
# taken in, nor that interrupt to PLIX's own tick. The report is written
# through DOS, on a stack of DOS's own (/N), while the chime's ticks go on.
clock_tick_trap_case() {
    begin_test "trap: a divide error in a chained clock tick, its report and prompt" || return 0
    dos_case "$test_name"
    case_fill=""
    dos_do cls
    dos_plix 10,1 "/N /D:10 /K:30,1C0D"
    if dos_run; then
        expect_exit 11
        expect_ticks 30 34
        expect_own_stack_in_dos
        expect_screen_and_machine --closing-prompt "Division by zero"
    fi
    end_test
}

# expect_critical_error_answered ANSWER: the critical-error trap either did
# not come back to DOS, or came back with ANSWER (hex, as in AL): Fail (03)
# where DOS offers it, so that the call returns failed; Ignore (00) where it
# does not, under DOS 2 and for a device that cannot fail a call. Any other
# answer would have DOS repeat the transfer, end PLIX without its
# termination, or take the failed transfer for done where PLIX could have
# had it fail. With ANSWER past-dos, where DOS offers neither Fail nor
# Ignore, the trap must go back to PLIX past DOS, so that PLIX's own ending
# puts the machine back. Inside the trap, DOS allows only functions 01h to
# 0Ch, 30h and, from DOS 3, 59h.
expect_critical_error_answered() {
    case $1:$launch_int24 in
        past-dos:past-dos) ;;
        past-dos:*) problem "the critical-error trap did not go back to PLIX past DOS: int24=$launch_int24" ;;
        *:raised | *:"returned-$1") ;;
        *:none) problem "the launcher raised no critical error" ;;
        *) problem "the critical-error trap came back to DOS with answer ${launch_int24#returned-}, expected no return or $1" ;;
    esac
    local word forbidden=""
    for word in $(tr -d '\r' <"$(case_file LAUNCH.TXT)"); do
        case $word in forbidden=*) forbidden=${word#forbidden=} ;; esac
    done
    case $forbidden in
        none) ;;
        "") problem "LAUNCH.TXT says nothing of the DOS calls made inside the critical-error trap" ;;
        *) problem "the critical-error trap called INT 21h function $forbidden, which DOS does not allow inside INT 24h" ;;
    esac
}

# service_address NAME: the offset of PLIX's function NAME, as nm -C
# names it, from PLIX.elf's symbols.
service_address() {
    nm -C "$elf" | awk -v name="$1" '$3 == name { print $1 }'
}

# The exit code of a fatal report of MESSAGE: its run-time error's number.
run_time_error_number() {
    case $1 in
        "Device timeout") echo 24 ;;
        "Device fault") echo 25 ;;
        "Out of paper") echo 27 ;;
        "Device I/O error") echo 57 ;;
        "Device unavailable") echo 68 ;;
        "Permission denied") echo 70 ;;
        "Disk not ready") echo 71 ;;
        "Disk-media error") echo 72 ;;
    esac
}

# critical_error_run NAME VERSION ERROR ANSWER MESSAGE INPUT BEFORE
# [SERVICE]: under DOSBox's reported DOS VERSION (major minor), the launcher
# answers PLIX's first read of standard input or write to standard output
# with the critical error ERROR (/E: option), the trap must answer ANSWER,
# and OUT.TXT must hold the bytes of the file BEFORE, then the fatal report
# of MESSAGE, and the exit code be its number. With SERVICE (a function, as nm -C names it), its location
# must be the segment PLIX ran in and the place in the notice program's
# code just after its call of SERVICE.
critical_error_run() {
    local name=$1 version=$2 error=$3 answer=$4 message=$5 input=$6 before=$7 service=${8:-}
    begin_test "critical error: $name" || return 0
    dos_case "$test_name"
    dos_file IN.TXT "$input"
    dos_do "ver set $version"
    dos_plix 10,1 "/E:$error" "< IN.TXT > OUT.TXT"
    dos_do "ver set 5 0"
    if dos_run; then
        expect_exit "$(run_time_error_number "$message")"
        expect_critical_error_answered "$answer"
        local location=()
        if [ -n "$service" ]; then
            location=(--segment "${launch_child:-0}")
            if [ -n "$notice_code_range" ]; then
                # shellcheck disable=SC2206 # the range is two words
                location+=(--code $notice_code_range
                    --call-of "${programs[0]}" "$(service_address "$service")")
            fi
        fi
        report_findings "$python" "$dos_dir/check_report.py" "$(case_file OUT.TXT)" \
            --message "$message" --before "$before" "${location[@]}"
        # The report's two line breaks move the screen's cursor, which is
        # placed there at the end.
        expect_screen_and_machine --output-redirected --line-breaks-after 2
    fi
    end_test
}

# critical_error_case NAME ERROR MESSAGE INPUT BEFORE [SERVICE]: the same
# under DOS 5 with every answer offered, which must be answered with Fail.
critical_error_case() {
    critical_error_run "$1" "5 0" "$2" 03 "$3" "$4" "$5" "${6:-}"
}

# critical_answer_case NAME VERSION ERROR ANSWER MESSAGE: the answer DOS
# VERSION and the answers offered (ERROR's ",answers") call for; the report
# follows all the same.
critical_answer_case() {
    local input="" before=$work/nothing
    # A read fails before the box, a write at its first line.
    [ "${3:0:1}" = R ] && { input=xyz; before=$work/box; }
    critical_error_run "$1" "$2" "$3" "$4" "$5" "$input" "$before"
}

failure_tests() {
    printf '\r\nRequires DOS 2.10 or later' >"$work/requires-dos"
    printf '\r\nOut of memory' >"$work/out-of-memory"
    printf 'from NO87\r\n\r\nOut of memory' >"$work/no87-and-out-of-memory"
    : >"$work/nothing"

    version_case "DOS 2.0 is refused with a message" "2 0" "$work/requires-dos" 1
    version_case "DOS 2.10 is enough" "2 10" "$work/box" 0
    version_case "DOS 1 ends it at once, writing nothing" "1 0" "$work/nothing" 0
    memory_case "memory for the program but not its data" 700 "$work/out-of-memory" 1
    [ -n "$short_of_run_stack" ] && memory_case "memory for the data but not the stack it runs on" \
        "$short_of_run_stack" "$work/out-of-memory" 1
    [ -n "$short_of_state" ] && memory_case "memory for the image but not its state records" \
        "$short_of_state" "$work/out-of-memory" 1
    # Short of the stack it runs on, the checks before the memory check
    # still come first.
    if [ -n "$short_of_run_stack" ]; then
        memory_case "DOS 2.0 and memory short: the version is refused" \
            "$short_of_run_stack" "$work/requires-dos" 1 "ver set 2 0"
        memory_case "NO87 set and memory short: its text, then Out of memory" \
            "$short_of_run_stack" "$work/no87-and-out-of-memory" 1 "set NO87=from NO87"
    fi
    queue_memory_case
    closing_prompt_case
    clock_tick_trap_case

    local empty=$work/nothing
    critical_error_case "write-protected disk: Permission denied" WD00 "Permission denied" "" "$empty"
    critical_error_case "disk not ready: Disk not ready" WD02 "Disk not ready" "" "$empty"
    critical_error_case "unknown media: Disk-media error" WD07 "Disk-media error" "" "$empty"
    critical_error_case "device not ready: Device timeout" WC02 "Device timeout" "" "$empty"
    critical_error_case "unknown unit: Device unavailable" WC01 "Device unavailable" "" "$empty"
    critical_error_case "out of paper: Out of paper" WC09 "Out of paper" "" "$empty"
    critical_error_case "write fault: Device fault" WC0A "Device fault" "" "$empty"
    critical_error_case "general failure: Device I/O error" WC0C "Device I/O error" "" "$empty"
    critical_error_case "reading redirected input: Device I/O error" RC0B "Device I/O error" \
        "xyz" "$work/box"
    # On DOS the location is the segment PLIX's code lies in and the offset
    # just after the notice program's call that failed: the first line of
    # the box, or the first poll, which reads standard input.
    critical_error_case "the report locates the call in the notice program" WC0A "Device fault" \
        "" "$empty" "TextScreen::printLine(ByteText)"
    critical_error_case "the report locates the poll that read the input" RC0B "Device I/O error" \
        "xyz" "$work/box" "KeyPoller::poll()"

    # DOS 2 has no Fail: whatever the upper bits of AH hold there, the only
    # answer that comes back is Ignore, and DOS 2 has no function 59h. DOS
    # 3.0 has the function but not yet Fail. From DOS 3.10 AH offers the
    # answers: a device that cannot fail a call gets Ignore, and Fail is
    # still given where Ignore is not offered. Where neither is, DOS would
    # take any answer for Retry or Abort, and Abort ends PLIX with its
    # vectors and timer handler hooked: the trap goes back to PLIX past DOS,
    # under every version that offers answers.
    critical_answer_case "DOS 2.11 offering nothing: Ignore" "2 11" WC0A,00 00 "Device fault"
    critical_answer_case "DOS 2.11 with every bit of AH set: still Ignore" "2 11" WC0A 00 "Device fault"
    critical_answer_case "DOS 2.11 reading redirected input: Ignore" "2 11" RC0B,00 00 "Device I/O error"
    critical_answer_case "DOS 3.0 offering nothing: Ignore" "3 0" WD02,00 00 "Disk not ready"
    critical_answer_case "DOS 3.0 with every bit of AH set: still Ignore" "3 0" WD02 00 "Disk not ready"
    critical_answer_case "no Fail offered (Retry, Ignore): Ignore" "5 0" WC0A,30 00 "Device fault"
    critical_answer_case "only Ignore offered, on a disk: Ignore" "5 0" WD02,20 00 "Disk not ready"
    critical_answer_case "no Ignore offered (Fail, Retry): Fail" "5 0" WC0A,18 03 "Device fault"
    critical_answer_case "DOS 3.10 offering neither (Abort only): past DOS" "3 10" WD02,00 past-dos \
        "Disk not ready"
    critical_answer_case "DOS 3.30 reading redirected input, only Retry: past DOS" "3 30" RC0B,10 \
        past-dos "Device I/O error"
    critical_answer_case "DOS 4.0 offering only Retry, on a disk: past DOS" "4 0" WD07,10 past-dos \
        "Disk-media error"
    critical_answer_case "DOS 5.0 offering only Retry: past DOS" "5 0" WC0A,10 past-dos "Device fault"
}
