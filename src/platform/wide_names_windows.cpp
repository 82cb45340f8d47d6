/*
 * Converts between the program's UTF-8 and the system's UTF-16, and makes long names absolute and
 * prefixed. Conversions and path expansion call the system twice, first to measure and then to
 * fill.
 */
#include "platform/wide_names_windows.hpp"

namespace tolmex {

std::wstring wideOf(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::wstring wideName(const std::string& name) {
    std::wstring wide = wideOf(name);
    // With MAX_PATH at 260, names under 248 units pass unchanged, as do those already prefixed.
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD size = full.empty() ? 0 : ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // The measured size counts the terminating NUL and a successful fill does not, so a result
    // that is not smaller means failure.
    if (size == 0 || size >= full.size()) return wide;
    full.resize(size);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

std::string utf8Of(const wchar_t* text, int size) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, size, utf8.data(), bytes, nullptr, nullptr);
    // A negative size makes the system convert the NUL too.
    if (size < 0 && !utf8.empty()) utf8.pop_back();  // the terminating NUL
    return utf8;
}

}  // namespace tolmex
