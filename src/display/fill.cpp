/*
 * Works out the bytes that pad a text to kScreenWidth; the extra space at 53, 63 or 69 lowers the
 * count by one.
 */
#include "display/fill.hpp"

namespace tolmex {

Fill fillCode(std::size_t length) {
    Fill fill;
    if (length == 53 || length == 63 || length == 69) {
        fill.bytes[fill.size++] = ' ';
        ++length;
    }
    if (length < kScreenWidth) {
        fill.bytes[fill.size++] = '\x19';
        fill.bytes[fill.size++] = ' ';
        fill.bytes[fill.size++] = static_cast<char>(kScreenWidth - length);
    }
    return fill;
}

}  // namespace tolmex
