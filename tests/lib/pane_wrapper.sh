#!/bin/bash
# Runs plix in a tmux pane the way the last command of a job runs, and
# records around it what the tests read, in DIR: ready (about to sleep),
# stty-before and stty-after (the terminal modes), pid (plix's process id),
# result ("exit-status start-time end-time", written last).
#
# usage: pane_wrapper.sh DIR START_ROW PRE_DELAY STDOUT PLIX [VAR=value...]
#   START_ROW  the row the cursor stands on when plix starts; the rows above
#              it hold "line 1", "line 2"...; on the last row, that row holds
#              its own "line N" and the cursor is at its column 1
#   PRE_DELAY  seconds to wait before; keys sent meanwhile are typed ahead
#   STDOUT     - for the terminal, or a file to redirect plix's output to
#   VAR=value  set in plix's environment
# After plix the word "after" is written at the cursor, in whatever colours
# the terminal then has, as a shell prompt would be.
dir=$1 start_row=$2 pre_delay=$3 stdout=$4 plix=$5
shift 5

: >"$dir/ready"
sleep "$pre_delay"
printf '\033[H\033[2J'
read -r rows _ < <(stty size)
for ((row = 1; row < start_row; row++)); do
    printf 'line %d\n' "$row"
done
[ "$start_row" -eq "$rows" ] && printf 'line %d\r' "$start_row"

stty -g >"$dir/stty-before"
# plix's standard error stays on the terminal; this shell's, where it
# reports a child killed by a signal, goes to a file.
exec 3>&2 2>>"$dir/wrapper-errors"
out=1
if [ "$stdout" != - ]; then
    exec 4>"$stdout"
    out=4
fi
start=$EPOCHREALTIME
# The process id is written by the process that then becomes plix.
bash -c 'echo $$ >"$0"; exec env "$@"' "$dir/pid" "$@" "$plix" 2>&3 >&"$out" 3>&- 4>&-
status=$?
end=$EPOCHREALTIME
stty -g >"$dir/stty-after"
printf after
echo "$status $start $end" >"$dir/result.part"
mv "$dir/result.part" "$dir/result"
exec sleep 600
