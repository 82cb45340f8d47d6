#include "driver/source_guard.hpp"

namespace tolmex {

namespace {
struct Signature {
    std::string_view bytes;
    std::string_view format;
};

using namespace std::string_view_literals;

// Each is long or odd enough that no text starts with it.
constexpr Signature kSignatures[] = {
    {"\x1F\x8B\x08"sv, "a gzip file"},
    {"PK\x03\x04"sv, "a zip file"},
    {"PK\x05\x06"sv, "a zip file"},
    {"PK\x07\x08"sv, "a zip file"},
    {"7z\xBC\xAF\x27\x1C"sv, "a 7z file"},
    {"\xFD" "7zXZ\x00"sv, "an xz file"},
    {"\x89PNG\r\n\x1A\n"sv, "a PNG picture"},
    {"\xFF\xD8\xFF"sv, "a JPEG picture"},
    {"GIF87a"sv, "a GIF picture"},
    {"GIF89a"sv, "a GIF picture"},
    {"\x7F" "ELF"sv, "an ELF program"},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A display file's first group: the clear screen, or the exit-file, log-file or log-end command.
bool startsDisplayGroup(std::string_view start) {
    return start.starts_with("\x0B\x0C") ||
           (start.size() >= 2 && start[0] == '\x0F' && (start[1] == 'F' || start[1] == 'O' || start[1] == 'P'));
}
}  // namespace

SourceLook lookAtSourceStart(std::string_view start) {
    if (startsDisplayGroup(start) || (start.starts_with('\x02') && startsDisplayGroup(start.substr(1)))) {
        return {SourceKind::DisplayFile, {}};
    }
    for (const Signature& signature : kSignatures) {
        if (start.starts_with(signature.bytes)) return {SourceKind::Binary, signature.format};
    }
    // bzip2: "BZh", the block size 1-9, then the block magic (or the end-of-stream magic).
    if (start.size() >= 10 && start.starts_with("BZh") && start[3] >= '1' && start[3] <= '9' &&
        (start.substr(4, 6) == "1AY&SY" || start.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv)) {
        return {SourceKind::Binary, "a bzip2 file"};
    }
    // PDF: "%PDF-" and a version such as 1.7.
    if (start.size() >= 8 && start.starts_with("%PDF-") && isDigit(start[5]) && start[6] == '.' && isDigit(start[7])) {
        return {SourceKind::Binary, "a PDF file"};
    }
    // DOS and Windows programs: "MZ" and a header, which always holds a 00 byte early on.
    if (start.starts_with("MZ") && start.substr(0, kSourceLookBytes).find('\0') != std::string_view::npos) {
        return {SourceKind::Binary, "a DOS or Windows program"};
    }
    return {};
}

}  // namespace tolmex
