// ERRTO [/C N | /E N] FILE PROGRAM ARGS...: runs PROGRAM with its standard error (handle 2)
// sent to FILE and ends with PROGRAM's return code. DOS's shell can redirect only standard
// output; the tests need tolmex's messages. With /C, PROGRAM's Nth write to a file meets
// Ctrl-C; with /E, a write fault that asks INT 24h (int21_filter.S): DOSBox raises neither.
// A test tool only, built with TOLMEX.EXE's runtime.
#include <cstring>

#include "dos_runtime/dos_calls.hpp"

namespace {
// EXEC (INT 21h 4B00h), which may lose every register but CS:IP: SS:SP and DS are kept in the
// code segment meanwhile. Returns the child's return code, or -1.
int execute(const char* program, const char* tail) {
    struct [[gnu::packed]] Parameters {
        unsigned short environment;
        unsigned short tailOffset, tailSegment;
        unsigned int firstFcb, secondFcb;
    } parameters{};
    unsigned short segment = 0;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    parameters.tailOffset = static_cast<unsigned short>(reinterpret_cast<unsigned long>(tail));
    parameters.tailSegment = segment;
    unsigned int failed = 0;
    asm volatile(
        "pushl %%ebp\n\t"
        "movw %%ss, %%cs:1f\n\t"
        "movl %%esp, %%cs:2f\n\t"
        "movw $0x4B00, %%ax\n\t"
        "int $0x21\n\t"
        "movw %%cs:1f, %%ss\n\t"
        "movl %%cs:2f, %%esp\n\t"
        "movw %%ss, %%bx\n\t"
        "movw %%bx, %%ds\n\t"
        "movw %%bx, %%es\n\t"
        "sbbl %%eax, %%eax\n\t"
        "popl %%ebp\n\t"
        "jmp 3f\n\t"
        "1: .word 0\n\t"
        "2: .long 0\n\t"
        "3:"
        : "=a"(failed)
        : "d"(program), "b"(&parameters)
        : "ecx", "esi", "edi", "memory", "cc");
    if (failed != 0) return -1;
    return static_cast<int>(tolmex::dos::call21(0x4D00) & 0xFF);
}
}  // namespace

extern "C" void filterInstall(char mode, unsigned short count);
extern "C" void filterRemove();

int main(int argc, char** argv) {
    char mode = 0;
    unsigned short count = 0;
    if (argc > 2 && argv[1][0] == '/') {
        mode = argv[1][1];
        for (const char* digit = argv[2]; *digit >= '0' && *digit <= '9'; ++digit) count = static_cast<unsigned short>(count * 10 + (*digit - '0'));
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) return 255;
    const int file = tolmex::dos::create(argv[1]);
    if (file < 0) return 254;
    // Handle 2 becomes the file for the child and is put back before this program ends, so
    // that the shell's own standard error stays as it was.
    const long saved = tolmex::dos::call21(0x4500, 2);
    tolmex::dos::call21(0x4600, static_cast<unsigned short>(file), 2);
    tolmex::dos::close(file);
    static char tail[128];
    std::size_t length = 0;
    for (int i = 3; i < argc; ++i) {
        const std::size_t word = std::strlen(argv[i]);
        if (length + word + 2 > 126) break;
        tail[1 + length++] = ' ';
        std::memcpy(tail + 1 + length, argv[i], word);
        length += word;
    }
    tail[0] = static_cast<char>(length);
    tail[1 + length] = '\r';
    if (mode != 0) filterInstall(mode, count);
    const int code = execute(argv[2], tail);
    if (mode != 0) filterRemove();
    if (saved >= 0) {
        tolmex::dos::call21(0x4600, static_cast<unsigned short>(saved), 2);
        tolmex::dos::close(static_cast<int>(saved));
    }
    return code < 0 ? 253 : code;
}
