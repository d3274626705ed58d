#!/bin/sh
# The services must reach the machine only through the platform seam: every
# symbol the core library needs from outside itself is a platform:: function
# (or a sanitizer hook, in instrumented builds).
set -eu
archive=$1
defined=$(nm --defined-only "$archive" | awk 'NF == 3 { print $3 }' | sort -u)
outside=$(nm -u "$archive" | awk 'NF == 2 { print $2 }' | sort -u | while read -r symbol; do
    printf '%s\n' "$defined" | grep -qxF -- "$symbol" && continue
    case "$symbol" in
    _ZN8platform*|__asan_*|__ubsan_*|__tsan_*|__sanitizer_*) continue ;;
    esac
    printf '%s\n' "$symbol"
done)
if [ -n "$outside" ]; then
    echo "the services use symbols from outside the platform seam:" >&2
    printf '%s\n' "$outside" | c++filt | sed 's/^/  /' >&2
    exit 1
fi
