#!/bin/sh
# A .COM image DOS can load: present, at most FF00h bytes (the segment less
# the program segment prefix), and with every symbol resolved at link time.
# Usage: check_com_image.sh PROGRAM.COM PROGRAM.elf
set -eu
com=$1
elf=$2
[ -f "$com" ] || { echo "$com is missing" >&2; exit 1; }
size=$(wc -c <"$com")
[ "$size" -le 65280 ] || { echo "$com has $size bytes, more than 65280" >&2; exit 1; }
undefined=$(nm -u "$elf")
[ -z "$undefined" ] || { echo "$elf needs undefined symbols:" >&2; echo "$undefined" >&2; exit 1; }
echo "$com: $size bytes"
