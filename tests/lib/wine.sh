# Wine for plix.exe's tests: a private prefix, no messages from Wine itself,
# no Mono or Gecko installer, no X display, a UTF-8 locale, and one
# persistent wineserver started first and stopped at the end, so that a run
# does not wait for a server that inherited its output. Sourced by the
# Windows suite and by wine_run.sh.

# wine_environment PREFIX: the environment of every Wine process.
wine_environment() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset DISPLAY WAYLAND_DISPLAY
}

# wine_prefix_ready: the prefix made once (about 5 s), also when several
# processes ask for it at once.
wine_prefix_ready() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
}

# wine_server_start: the persistent wineserver of the prefix, and the
# processes Wine starts beside the first program (services, explorer), with
# none of the caller's descriptors: one that inherited the caller's output
# would keep it open for as long as the server lives.
wine_server_start() {
    wine_prefix_ready
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_server_stop() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
}

# wine_server_restart: the wineserver started afresh. It saves the registry
# 30 s after its start and every 30 s after while the registry has changed,
# as every audio stream opened changes it; a save held Wine's sound driver's
# thread for 29 to 38 ms, long enough for the sound server, which that
# thread feeds 30 ms ahead, to run dry. A case that takes less than 30 s
# from a fresh server meets no save.
wine_server_restart() {
    wine_server_stop
    wine_server_start
}
