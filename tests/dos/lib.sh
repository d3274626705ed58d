# What the DOSBox tests share: a DOSBox run of its own per case, and what
# PLIX.COM and the tools leave on its drive C:. Sourced by run.sh after the
# frame and the findings of tests/lib; run.sh sets dos_dir (this folder),
# programs (PLIX.COM and the tools, by path) and work (the suite's folder).

# The sound DOSBox mixes is written raw by SDL's disk driver: 16-bit signed
# little-endian stereo frames at the mixer's rate, one block of
# audio_block frames every SDL_DISKAUDIODELAY ms. The delay must be the
# block's own length: a writer slower than the emulated time makes DOSBox
# drop single samples now and then, one faster makes it leave whole blocks
# silent.
audio_rate=32000
audio_block=2048
audio_block_ms=64
# Seconds a whole DOSBox run may take before it is killed as hung.
dosbox_limit=30
# Emulated processor speed: fixed, so that a run takes the same time on
# any host.
dosbox_cycles=8000

# dos_case NAME: a new DOSBox run in $work/NAME (case_dir) with its own
# drive C: holding PLIX.COM and the tools. The machine, the sound and
# whether dos_plix fills the screen first can be changed before dos_run
# (case_machine, case_sound, case_fill).
dos_case() {
    case_dir=$work/$(slug "$1")
    rm -rf "$case_dir"
    mkdir -p "$case_dir/c"
    cp "${programs[@]}" "$case_dir/c/"
    errorlevel_batch >"$case_dir/c/ERRLEVEL.BAT"
    case_lines=()
    case_machine=svga_s3
    case_sound=false
    case_fill=/F
}

# ERRLEVEL.BAT writes the exit code of the program run before it to
# EL.TXT: "if errorlevel N" holds for every N up to the code, so the last
# line appended is the code itself; with code 0 none is. DOSBox opens a
# line's output file also when its condition fails, so each line appends.
errorlevel_batch() {
    local n
    printf 'if exist EL.TXT del EL.TXT\r\n'
    for ((n = 1; n <= 255; n++)); do
        printf 'if errorlevel %d echo %d>> EL.TXT\r\n' "$n" "$n"
    done
}

# dos_do LINE...: commands for the run, in order, on drive C:.
dos_do() {
    case_lines+=("$@")
}

# dos_file NAME BYTES: a file on drive C:, its bytes given as printf text.
dos_file() {
    # shellcheck disable=SC2059 # the bytes are given as a format
    printf "$2" >"$case_dir/c/$1"
}

# dos_plix START LAUNCH_OPTIONS [REDIRECTIONS]: PLIX.COM run by the
# launcher, with the screen filled (unless case_fill is empty), DOS break
# checking on and the cursor placed at START (row,column) first.
# BEFORE.DMP and AFTER.DMP are taken around the launcher, which saves the
# vector tables around PLIX itself and reports in LAUNCH.TXT; the batch
# file writes the exit code it saw as its errorlevel to EL.TXT.
dos_plix() {
    dos_do "DUMP $case_fill /C:$1 /B BEFORE" \
        "LAUNCH /V $2 PLIX.COM ${3:-}" \
        "call ERRLEVEL" \
        "DUMP AFTER"
}

# The exit code the batch file saw, from EL.TXT (empty or none: 0).
batch_errorlevel() {
    local code=0
    [ -s "$(case_file EL.TXT)" ] && code=$(tail -n 1 "$(case_file EL.TXT)" | tr -dc 0-9)
    echo "${code:-0}"
}

dos_config() {
    local nosound=true
    [ "$case_sound" = true ] && nosound=false
    cat <<CONF
[sdl]
output=surface
[dosbox]
machine=$case_machine
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed $dosbox_cycles
[mixer]
nosound=$nosound
rate=$audio_rate
blocksize=$audio_block
prebuffer=20
[speaker]
pcspeaker=true
pcrate=$audio_rate
tandy=off
disney=false
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
[autoexec]
@echo off
mount c "$case_dir/c" > nul
c:
CONF
    printf '%s\n' "${case_lines[@]}"
    printf '%s\n' "echo done> DONE.TXT" exit
}

# dos_run: runs DOSBox on the case with a configuration of its own (no
# user settings are read), no window and, with case_sound, its sound
# written to $case_dir/audio.raw. Notes a problem and fails when DOSBox
# did not get to the end of the commands.
dos_run() {
    dos_config >"$case_dir/dosbox.conf"
    (cd "$case_dir" &&
        HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
            SDL_DISKAUDIOFILE="$case_dir/audio.raw" SDL_DISKAUDIODELAY=$audio_block_ms \
            timeout -k 5 "$dosbox_limit" dosbox -conf dosbox.conf -exit \
            >dosbox.log 2>&1) 2>/dev/null
    local status=$?
    if [ ! -e "$case_dir/c/DONE.TXT" ]; then
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            problem "DOSBox still running after ${dosbox_limit} s: PLIX or a tool hung"
        else
            problem "DOSBox ended with status $status before the end of the commands: $(tail -2 "$case_dir/dosbox.log" | tr '\n' ' ')"
        fi
        return 1
    fi
}

# case_file NAME: the path of a file on the case's drive C: (DOS upper-case
# names).
case_file() {
    echo "$case_dir/c/$1"
}

# Reads LAUNCH.TXT into launch_exit, launch_type, launch_ticks,
# launch_child (PLIX's segment), launch_int24 and launch_clock; notes a
# problem when it is missing.
read_launch_report() {
    local line word
    launch_exit="" launch_type="" launch_ticks="" launch_child="" launch_int24="" launch_clock=""
    if ! line=$(tr -d '\r' 2>/dev/null <"$(case_file LAUNCH.TXT)"); then
        problem "the launcher wrote no LAUNCH.TXT"
        return 1
    fi
    for word in $line; do
        case $word in
            exit=*) launch_exit=$((16#${word#exit=})) ;;
            type=*) launch_type=$((16#${word#type=})) ;;
            ticks=*) launch_ticks=${word#ticks=} ;;
            child=*) launch_child=${word#child=} ;;
            int24=*) launch_int24=${word#int24=} ;;
            clock=*) launch_clock=${word#clock=} ;;
            exec-failed=*) problem "the launcher could not start PLIX.COM: DOS error ${word#exec-failed=}" ;;
        esac
    done
}

# expect_exit CODE: PLIX ended normally (termination type 0) with CODE, as
# the launcher saw it and as the batch file's errorlevel saw it.
expect_exit() {
    read_launch_report || return 1
    [ -n "$launch_exit" ] || return 1
    expect_equal "exit code" "$1" "$launch_exit"
    expect_equal "termination type" 0 "$launch_type"
    [ "$launch_clock" = kept ] ||
        problem "INT 1Ch no longer held the launcher's handler when PLIX had ended"
    expect_equal "exit code seen by the batch file" "$1" "$(batch_errorlevel)"
    measured "PLIX ran $launch_ticks clock ticks"
}

# expect_ticks LEAST MOST: PLIX ended between LEAST and MOST clock ticks
# after it started.
expect_ticks() {
    [ -n "$launch_ticks" ] || return 0
    if [ "$launch_ticks" -lt "$1" ] || [ "$launch_ticks" -gt "$2" ]; then
        problem "PLIX ran $launch_ticks clock ticks, expected $1 to $2"
    fi
}

# expect_screen_and_machine ARGS...: check_dump.py on the case's dumps and
# the vector tables the launcher saved, with ARGS.
expect_screen_and_machine() {
    report_findings "$python" "$dos_dir/check_dump.py" "$(case_file BEFORE.DMP)" \
        "$(case_file AFTER.DMP)" --vectors "$(case_file VECTORS.BEF)" "$(case_file VECTORS.AFT)" "$@"
}

# expect_output EXPECTED: the case's OUT.TXT holds exactly the bytes of the
# file EXPECTED.
expect_output() {
    local out
    out=$(case_file OUT.TXT)
    if [ ! -e "$out" ]; then
        problem "no OUT.TXT was written"
    elif ! cmp -s "$1" "$out"; then
        problem "OUT.TXT differs from the expected $(stat -c %s "$1") bytes:" \
            "$(stat -c %s "$out") bytes, $(cmp "$1" "$out" 2>&1 | head -1)"
        problem "got (hex): $(od -An -v -tx1 "$out" | tr -s ' \n' ' ' | head -c 600)"
    fi
}
