#!/bin/bash
# Runs plix in a tmux pane under the pane's shell, which leads the session,
# and outlives the hangup to record how plix ended, in DIR: pid (plix's
# process id), result ("exit-status end-time", written last). When the
# terminal closes, the shell dies by SIGHUP and the kernel then sends SIGHUP
# to the foreground process group: this script and plix.
#
# With --hangup-ignored plix starts with SIGHUP ignored, as under a script
# that ignores it: it must still end once its terminal has hung up.
#
# usage: hangup_pane.sh [--hangup-ignored] DIR PLIX [VAR=value...]
hangup=""
if [ "$1" = --hangup-ignored ]; then
    hangup="trap '' HUP;"
    shift
fi
dir=$1 plix=$2
shift 2

# A handler, not SIG_IGN, so that plix starts with the default action.
trap : HUP
exec 2>>"$dir/wrapper-errors"
bash -c "$hangup"' echo $$ >"$0"; exec env "$@"' "$dir/pid" "$@" "$plix"
status=$?
echo "$status $EPOCHREALTIME" >"$dir/result.part"
mv "$dir/result.part" "$dir/result"
