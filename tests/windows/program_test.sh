# plix.exe as a file: one 64-bit console program that needs no DLL beyond
# Windows' own, since Wine without wine32 "runs" a 32-bit one with status 0
# and nothing done. Sourced by run.sh.

# The DLLs of Windows itself that plix.exe may import.
windows_dlls="KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll ole32.dll OLEAUT32.dll WINMM.dll AVRT.dll"

program_tests() {
    begin_test "program: a 64-bit console program importing only Windows' own DLLs" || return 0
    local headers dll
    headers=$(x86_64-w64-mingw32-objdump -p "$plix_exe" 2>&1)
    [[ $headers == *"Magic"*"(PE32+)"* ]] || problem "not a 64-bit program: $(grep -m1 Magic <<<"$headers")"
    [[ $headers == *"(Windows CUI)"* ]] || problem "not a console program: $(grep -m1 Subsystem <<<"$headers")"
    while read -r dll; do
        [[ " $windows_dlls " == *" $dll "* ]] || problem "imports $dll"
    done < <(sed -n 's/.*DLL Name: //p' <<<"$headers")
    measured "imports: $(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
    end_test
}
