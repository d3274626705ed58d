#!/bin/bash
# Runs plix.exe under Wine in a tmux pane, as the last command of a job in a
# console, after clearing the pane (Wine's console starts its model of the
# screen at the top left), and records around it what the tests read, in
# DIR: ready (about to sleep), stty-before and stty-after (the terminal's
# modes), pid (the Wine process's id), result ("exit-status start-time
# end-time", written last).
#
# usage: pane_run.sh DIR PRE_DELAY STDIN STDOUT PROGRAM [ARGUMENT...]
#   PRE_DELAY  seconds to wait before; keys sent meanwhile are typed ahead
#   STDIN      - for the console, "pipe" for a pipe that stays open and
#              silent (its writer ignores Ctrl+C, so that the pipe does not
#              end by it), or a file
#   STDOUT     - for the console, or a file
#   PROGRAM    plix.exe, or cmd to run it from a batch file
# After the program the word "after" is written at the cursor, as a shell
# prompt would be.
dir=$1 pre_delay=$2 stdin=$3 stdout=$4
shift 4

# Ctrl+C reaches this shell too: it goes on to record what plix.exe did.
trap : INT
: >"$dir/ready"
sleep "$pre_delay"
printf '\033[H\033[2J'
stty -g >"$dir/stty-before"
exec 3>&2 2>>"$dir/wrapper-errors"
[ "$stdout" = - ] || exec 4>"$stdout"
case $stdin in
-) exec 5<&0 ;;
pipe) exec 5< <(trap '' INT; exec sleep 600) ;;
*) exec 5<"$stdin" ;;
esac
out=1
[ "$stdout" = - ] || out=4
start=$EPOCHREALTIME
# The process id is written by the process that then becomes Wine.
bash -c 'echo $$ >"$0"; exec "$@"' "$dir/pid" wine "$@" <&5 >&"$out" 2>>"$dir/wine-errors" 3>&- 4>&- 5<&-
status=$?
end=$EPOCHREALTIME
stty -g >"$dir/stty-after"
printf after
echo "$status $start $end" >"$dir/result.part"
mv "$dir/result.part" "$dir/result"
exec sleep 600
