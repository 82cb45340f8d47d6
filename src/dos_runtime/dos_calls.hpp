#pragma once

// The DOS calls (INT 21h) that TOLMEX.EXE makes, each a thin wrapper: a result of -1 (or false)
// is a failure, with DOS's error code left in dosError. Names are DS-relative, NUL-ended.

#include <cstddef>

namespace tolmex::dos {

inline unsigned short dosError = 0;

// AH, AL and the registers a call takes; returns AX, or -1 with the carry flag set.
inline long call21(unsigned short ax, unsigned short bx = 0, unsigned short cx = 0, const void* dx = nullptr,
                   const void* di = nullptr, unsigned short* dxOut = nullptr, unsigned short* cxOut = nullptr) {
    unsigned int result = ax, outDx = 0, outCx = cx;
    bool failed = false;
    asm volatile("int $0x21"
                 : "+a"(result), "=@ccc"(failed), "=d"(outDx), "+c"(outCx)
                 : "b"(static_cast<unsigned int>(bx)), "d"(dx), "D"(di)
                 : "memory");
    if (dxOut != nullptr) *dxOut = static_cast<unsigned short>(outDx);
    if (cxOut != nullptr) *cxOut = static_cast<unsigned short>(outCx);
    if (failed) {
        dosError = static_cast<unsigned short>(result);
        return -1;
    }
    return static_cast<long>(result & 0xFFFF);
}

enum OpenMode : unsigned char { kRead = 0, kWrite = 1, kReadWrite = 2 };
inline constexpr unsigned short kReadOnlyAttribute = 0x01;
inline constexpr unsigned short kDirectoryAttribute = 0x10;

inline int open(const char* name, OpenMode mode) { return static_cast<int>(call21(0x3D00 | mode, 0, 0, name)); }
// Creates `name`, or empties it.
inline int create(const char* name) { return static_cast<int>(call21(0x3C00, 0, 0, name)); }
// Creates `name` only if no file has it (DOS 3.0).
inline int createNew(const char* name) { return static_cast<int>(call21(0x5B00, 0, 0, name)); }
inline long read(int handle, void* bytes, unsigned short count) { return call21(0x3F00, static_cast<unsigned short>(handle), count, bytes); }
inline long write(int handle, const void* bytes, unsigned short count) {
    return call21(0x4000, static_cast<unsigned short>(handle), count, bytes);
}
inline bool close(int handle) { return call21(0x3E00, static_cast<unsigned short>(handle)) >= 0; }
inline bool remove(const char* name) { return call21(0x4100, 0, 0, name) >= 0; }
inline bool rename(const char* from, const char* to) { return call21(0x5600, 0, 0, from, to) >= 0; }
// The attributes of `name`, or -1 when there is no such file.
inline long attributes(const char* name) {
    unsigned short cx = 0;
    return call21(0x4300, 0, 0, name, nullptr, nullptr, &cx) < 0 ? -1 : cx;
}
// Moves the handle's position (`whence` 0 from the start, 1 from here, 2 from the end); the new
// position, or -1.
inline long seek(int handle, long offset, int whence) {
    unsigned int ax = 0x4200u | static_cast<unsigned int>(whence), dx = static_cast<unsigned int>(offset) & 0xFFFF;
    bool failed = false;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "b"(static_cast<unsigned int>(handle)), "c"((static_cast<unsigned long>(offset) >> 16) & 0xFFFF)
                 : "memory");
    if (failed) return -1;
    return static_cast<long>(((dx & 0xFFFFu) << 16) | (ax & 0xFFFFu));
}

// True when the open handle is a device (NUL, CON, PRN) rather than a file.
inline bool isDevice(int handle) {
    unsigned short info = 0;
    return call21(0x4400, static_cast<unsigned short>(handle), 0, nullptr, nullptr, &info) >= 0 && (info & 0x80) != 0;
}

}  // namespace tolmex::dos
