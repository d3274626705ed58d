// The four memory functions the compiler may call on its own, for copies
// and clearing of objects. Written with string instructions: a loop here
// could itself be turned into a call to the function it defines.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* const result = destination;
    asm volatile("rep movsb"
                 : "+D"(destination), "+S"(source), "+c"(count)
                 :
                 : "memory");
    return result;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) return memcpy(destination, source, count);
    void* const result = destination;
    char* last = static_cast<char*>(destination) + count - 1;
    const char* lastSource = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld"
                 : "+D"(last), "+S"(lastSource), "+c"(count)
                 :
                 : "memory");
    return result;
}

void* memset(void* destination, int value, size_t count) {
    void* const result = destination;
    asm volatile("rep stosb"
                 : "+D"(destination), "+c"(count)
                 : "a"(value)
                 : "memory");
    return result;
}

int memcmp(const void* first, const void* second, size_t count) {
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
