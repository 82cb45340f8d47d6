// TOLMEX.EXE's small runtime: what the C and C++ libraries would give a hosted program, built on
// the DOS calls. Only what the conversion uses is here.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos_runtime/dos_calls.hpp"
#include "dos_runtime/dos_runtime_core.hpp"

// The program's main, by its symbol: C++ may not call main by name.
extern "C" int programMain(int argc, char** argv) __asm__("main");
// memchr by its symbol: the C++ headers declare it as two overloads.
extern "C" void* memchrBytes(const void* bytes, int byte, std::size_t count) __asm__("memchr");
extern "C" unsigned char __heap_start[];

namespace {
using namespace tolmex::dos;

// The stack's top; the heap has what lies below its room (kStackRoom).
constexpr std::uintptr_t kStackTop = 0xFFF0;

Heap& heap() {
    // The linker's symbol goes through an integer so that no pointer comparison is made of it.
    static Heap instance(__heap_start, kStackTop - kStackRoom - reinterpret_cast<std::uintptr_t>(__heap_start));
    return instance;
}

// Reads a byte of another segment (the PSP, the environment).
unsigned char farByte(unsigned short segment, unsigned short offset) {
    unsigned int value = 0;
    asm volatile("movw %w1, %%fs\n\tmovzbl %%fs:(%2), %0" : "=r"(value) : "r"(static_cast<unsigned int>(segment)), "r"(static_cast<unsigned int>(offset)));
    return static_cast<unsigned char>(value);
}

char* environmentBlock = nullptr;
std::size_t environmentSize = 0;
int lastError = 0;

struct DosFile {
    int handle;
    bool failed;
};
DosFile standardFiles[3] = {{0, false}, {1, false}, {2, false}};

[[noreturn]] void stop(const char* why) {
    write(2, why, static_cast<unsigned short>(std::strlen(why)));
    asm volatile("movw $0x4C01, %%ax\n\tint $0x21" ::: "eax");
    __builtin_unreachable();
}

// The command tail of the PSP at `psp` (at most 127 bytes) copied into the data segment; its
// length.
char commandTail[128];
std::size_t copyCommandTail(unsigned short psp) {
    const std::size_t length = farByte(psp, 0x80) < 127 ? farByte(psp, 0x80) : 127;
    for (std::size_t i = 0; i < length; ++i) commandTail[i] = static_cast<char>(farByte(psp, static_cast<unsigned short>(0x81 + i)));
    return length;
}

}  // namespace

extern "C" {
unsigned short dosPspSegment;
void* __dso_handle = nullptr;
FILE* stdin = reinterpret_cast<FILE*>(&standardFiles[0]);
FILE* stdout = reinterpret_cast<FILE*>(&standardFiles[1]);
FILE* stderr = reinterpret_cast<FILE*>(&standardFiles[2]);

// The loops here must stay loops: the compiler would otherwise make them calls to themselves.
#pragma GCC optimize("no-tree-loop-distribute-patterns")
void* memcpy(void* to, const void* from, std::size_t count) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (count-- > 0) *out++ = *in++;
    return to;
}
void* memmove(void* to, const void* from, std::size_t count) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (out < in) return memcpy(to, from, count);
    while (count-- > 0) out[count] = in[count];
    return to;
}
void* memset(void* to, int byte, std::size_t count) {
    auto* out = static_cast<unsigned char*>(to);
    while (count-- > 0) *out++ = static_cast<unsigned char>(byte);
    return to;
}
int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; count > 0; --count, ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
    }
    return 0;
}
void* memchrBytes(const void* bytes, int byte, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (; count > 0; --count, ++at) {
        if (*at == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at);
    }
    return nullptr;
}
int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}
std::size_t strnlen(const char* text, std::size_t most) {
    std::size_t length = 0;
    while (length < most && text[length] != '\0') ++length;
    return length;
}

int* __errno_location() { return &lastError; }

// The reasons this runtime's calls give, worded as other systems word them.
char* strerror(int error) {
    const char* reason = error == ENOENT   ? "No such file or directory"
                         : error == EACCES ? "Permission denied"
                         : error == EMFILE ? "Too many open files"
                         : error == ENOSPC ? "No space left on device"
                                           : "Input/output error";
    return const_cast<char*>(reason);
}

char* getenv(const char* name) {
    return const_cast<char*>(findVariable(environmentBlock, environmentSize, name));
}

// 64-bit division, as the compiler calls it.
std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return divide64(a, b, nullptr); }
std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
    std::uint64_t rest = 0;
    divide64(a, b, &rest);
    return rest;
}
std::uint64_t __udivmoddi4(std::uint64_t a, std::uint64_t b, std::uint64_t* rest) { return divide64(a, b, rest); }
std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
    const bool negative = (a < 0) != (b < 0);
    const std::uint64_t q = divide64(a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a),
                                     b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b), nullptr);
    return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}
std::int64_t __moddi3(std::int64_t a, std::int64_t b) { return a - __divdi3(a, b) * b; }

// Static objects live until the process ends; nothing is run at exit.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() { stop("pure virtual call\r\n"); }
void abort() { stop("abnormal end\r\n"); }
void __assert_fail(const char*, const char*, unsigned int, const char*) { stop("assertion failed\r\n"); }

FILE* fopen(const char* name, const char* mode) {
    int handle = mode[0] == 'r' ? open(name, kRead) : mode[0] == 'a' ? open(name, kWrite) : create(name);
    // To append: at the end of the file, or a new one where there is none.
    if (mode[0] == 'a' && handle >= 0 && seek(handle, 0, 2) < 0) {
        close(handle);
        handle = -1;
    } else if (mode[0] == 'a' && handle < 0 && dosError == 2) {
        handle = create(name);
    }
    if (handle < 0) {
        // DOS's codes for a missing file or folder, too many open files, access denied.
        lastError = dosError == 2 || dosError == 3 ? ENOENT : dosError == 4 ? EMFILE : dosError == 5 ? EACCES : EIO;
        return nullptr;
    }
    auto* file = new (std::nothrow) DosFile{handle, false};
    if (file == nullptr) close(handle);
    return reinterpret_cast<FILE*>(file);
}
int fclose(FILE* stream) {
    auto* file = reinterpret_cast<DosFile*>(stream);
    const bool closed = close(file->handle);
    delete file;
    return closed ? 0 : EOF;
}
std::size_t fread(void* bytes, std::size_t size, std::size_t count, FILE* stream) {
    auto* file = reinterpret_cast<DosFile*>(stream);
    std::size_t wanted = size * count, done = 0;
    while (done < wanted) {
        const std::size_t step = wanted - done < 0x8000 ? wanted - done : 0x8000;
        const long got = read(file->handle, static_cast<char*>(bytes) + done, static_cast<unsigned short>(step));
        if (got < 0) {
            file->failed = true;
            lastError = EIO;
            break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return size == 0 ? 0 : done / size;
}
std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, FILE* stream) {
    auto* file = reinterpret_cast<DosFile*>(stream);
    std::size_t wanted = size * count, done = 0;
    while (done < wanted) {
        const std::size_t step = wanted - done < 0x8000 ? wanted - done : 0x8000;
        const long put = write(file->handle, static_cast<const char*>(bytes) + done, static_cast<unsigned short>(step));
        if (put <= 0) {  // a short write is a full disk
            file->failed = true;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return size == 0 ? 0 : done / size;
}
int fseek(FILE* stream, long offset, int whence) {
    return seek(reinterpret_cast<DosFile*>(stream)->handle, offset, whence) < 0 ? -1 : 0;
}
long ftell(FILE* stream) { return seek(reinterpret_cast<DosFile*>(stream)->handle, 0, 1); }
int fflush(FILE*) { return 0; }
int ferror(FILE* stream) { return reinterpret_cast<DosFile*>(stream)->failed ? 1 : 0; }
int setvbuf(FILE*, char*, int, std::size_t) { return 0; }

// From the start-up when DOS gave too little memory for a run, on its small stack, before the
// BSS is cleared or any constructor has run: `message` goes to standard error and, when the
// command line starts with a log (--log FILE, after -q or not), is appended there too.
void dosTellNoRoom(const char* message, unsigned short length, unsigned short psp) {
    write(2, message, length);
    static char* words[4];
    const char* const log = logNamedBy(words, splitCommandTail(commandTail, copyCommandTail(psp), words, 4));
    if (log == nullptr) return;
    int handle = open(log, kWrite);
    if (handle < 0) handle = create(log);
    if (handle < 0) return;
    seek(handle, 0, 2);
    write(handle, message, length);
    close(handle);
}

// From the start-up: the command tail and the environment copied into the data segment, the
// static constructors run; then the program.
int dosRun() {
    static char programName[] = "TOLMEX";
    static char* argv[66] = {programName};
    const int words = splitCommandTail(commandTail, copyCommandTail(dosPspSegment), argv + 1, 64);
    const unsigned short environment =
        static_cast<unsigned short>(farByte(dosPspSegment, 0x2C) | (farByte(dosPspSegment, 0x2D) << 8));
    std::size_t size = 0;
    while (size < 0x7FFF && !(farByte(environment, static_cast<unsigned short>(size)) == 0 &&
                              (size == 0 || farByte(environment, static_cast<unsigned short>(size - 1)) == 0))) {
        ++size;
    }
    environmentBlock = static_cast<char*>(heap().allocate(size + 1));
    if (environmentBlock != nullptr) {
        for (std::size_t i = 0; i <= size; ++i) environmentBlock[i] = static_cast<char>(farByte(environment, static_cast<unsigned short>(i)));
        environmentSize = size + 1;
    }
    return programMain(words + 1, argv);
}
}  // extern "C"

void* operator new(std::size_t size) {
    void* block = heap().allocate(size);
    if (block == nullptr) stop("Out of memory\r\n");
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heap().allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heap().allocate(size); }
void operator delete(void* block) noexcept { heap().release(block); }
void operator delete[](void* block) noexcept { heap().release(block); }
void operator delete(void* block, std::size_t) noexcept { heap().release(block); }
void operator delete[](void* block, std::size_t) noexcept { heap().release(block); }

// What the library's containers call on an impossible request; without exceptions, the end.
namespace std {
const nothrow_t nothrow{};
void __throw_bad_alloc() { stop("Out of memory\r\n"); }
void __throw_bad_array_new_length() { stop("Out of memory\r\n"); }
void __throw_length_error(const char*) { stop("Out of memory\r\n"); }
void __throw_logic_error(const char*) { stop("abnormal end\r\n"); }
void __throw_out_of_range_fmt(const char*, ...) { stop("abnormal end\r\n"); }
}  // namespace std
