# The bytes plix writes to a redirected standard output: the four box lines
# in code page 437, 34 bytes each with the line end, and the copyright line.

box_bytes() {
    printf '  \xda'
    printf '\xc4%.0s' {1..28}
    printf '\xbf\r\n'
    printf '  \xb3  \x10 OPERATION COMPLETED \x11   \xb3\r\n'
    printf '  \xb3 Press any key to continue  \xb3\r\n'
    printf '  \xc0'
    printf '\xc4%.0s' {1..28}
    printf '\xd9\r\n'
}

copyright_bytes() {
    printf ' Copyright (C) 2026 PLIX project.\r\n'
}
