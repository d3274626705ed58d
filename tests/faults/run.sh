#!/bin/bash
# Fault and bad-input tests of plix: the sound server killed under it, the
# terminal closed, stopped and continued, standard output that cannot be
# written, and standard input that is slow, empty, endless or not readable.
# Prints a PASS or FAIL line per test, with what it measured; exit status 1
# if any test failed.
#
# usage: tests/faults/run.sh [--sound-server pulseaudio|pipewire]
#                           [--server-loss] PATH_TO_PLIX
#
# With PipeWire only the sound server's faults run; the rest do not depend
# on the server. --server-loss runs instead the cases of a server that dies
# or comes back (server_loss_test.sh), which a plix whose sound stream does
# not get over the loss of its server fails, and the recorded stops and
# continues and quantum changes (stop_continue_test.sh). PLIX_CASE=TEXT runs only the
# tests whose name contains TEXT.
#
# Needs what tests/e2e needs (tmux, pulseaudio, pulseaudio-utils,
# alsa-utils, libasound2-plugins, and for PipeWire what tests/lib/pipewire.sh
# says), and root for the full-filesystem case. Everything it starts (the
# tmux server on its own socket, the sound server, a tmpfs it mounts) and
# its temporary folder are removed at the end, also when it is interrupted.
set -u

sound_server=pulseaudio
if [ "${1:-}" = --sound-server ]; then
    sound_server=${2:-}
    shift 2
fi
server_loss=""
if [ "${1:-}" = --server-loss ]; then
    server_loss=yes
    shift
fi
if [ $# -ne 1 ] || [ ! -x "$1" ] || [[ $sound_server != @(pulseaudio|pipewire) ]]; then
    echo "usage: $0 [--sound-server pulseaudio|pipewire] [--server-loss] PATH_TO_PLIX" >&2
    exit 2
fi
plix=$(realpath "$1")
faults_dir=$(cd "$(dirname "$0")" && pwd)
tests_dir=$(dirname "$faults_dir")
tmpfs_mount=""

source "$tests_dir/lib/suite.sh"
use_libraries findings process pane sound_server detached notice_bytes
source "$faults_dir/sound_server_test.sh"
source "$faults_dir/server_loss_test.sh"
source "$faults_dir/stop_continue_test.sh"
source "$faults_dir/terminal_test.sh"
source "$faults_dir/output_test.sh"
source "$faults_dir/input_test.sh"

# unmount_tmpfs: the full-filesystem case's tmpfs, if it is still mounted.
unmount_tmpfs() {
    [ -n "$tmpfs_mount" ] && umount "$tmpfs_mount" 2>/dev/null
    return 0
}

suite_begin faults
at_exit unmount_tmpfs
at_exit sound_server_stop
at_exit tmux_stop
use_private_environment

# A sound server that is not there, for the cases that need no sound.
no_sound=PULSE_SERVER=unix:$work/no-sound/native

if [ -n "$server_loss" ]; then
    server_loss_tests
    stop_continue_tests
elif [ "$sound_server" = pulseaudio ]; then
    sound_server_killed_case
    sound_server_frozen_tests
    terminal_tests
    output_tests
    input_tests
else
    sound_server_frozen_tests
fi

report_summary
