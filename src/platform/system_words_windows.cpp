/*
 * Supplies the Windows wording; "/?" asks for help, logLineEnd stays "\n".
 */
#include "platform/system_words.hpp"

namespace tolmex {

SystemWords systemWords() {
    return {"%TOLMEX%", "%MOLTAVE%", "doc\\manual\\tolmex-windows.7.html, tolmex.1.html and tolmex.cfg.5.html, beside tolmex.exe", true};
}

}  // namespace tolmex
