// The least a console program does before its first text is on the screen:
// the bench's measure of Wine's own start. Writes the words the bench looks
// for, then waits for a key.
#include <windows.h>

int main() {
    DWORD count = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), L"OPERATION COMPLETED", 19, &count, nullptr);
    INPUT_RECORD event{};
    ReadConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &event, 1, &count);
    return 0;
}
