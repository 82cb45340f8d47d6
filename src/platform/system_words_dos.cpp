/*
 * Supplies the DOS wording for help, and CR LF for logs.
 */
#include "platform/system_words.hpp"

namespace tolmex {

SystemWords systemWords() { return {"%TOLMEX%", "%MOLTAVE%", "TOLMEX.TXT, beside TOLMEX.EXE", false, "\r\n"}; }

}  // namespace tolmex
