#pragma once

#include <cstddef>
#include <string_view>

namespace tolmex {

// What a source's first bytes show it to be. A display file or another program's file is never
// what a sysop meant to convert.
enum class SourceKind { Text, DisplayFile, Binary };

struct SourceLook {
    SourceKind kind = SourceKind::Text;
    std::string_view format;  // for a binary file: what it starts as ("a gzip file", "a PNG picture")
};

// How many first bytes the look needs.
inline constexpr std::size_t kSourceLookBytes = 32;

// Looks at up to kSourceLookBytes first bytes of a source. A display file starts as this
// program's do: 0B 0C, a host command 0F followed by F, O or P, or the force byte 02 before
// one of those. Each binary signature is checked strictly enough that no text starts so.
SourceLook lookAtSourceStart(std::string_view start);

}  // namespace tolmex
