#include "platform/system_words.hpp"

namespace tolmex {

SystemWords systemWords() { return {"%TOLMEX%", "%MOLTAVE%", "TOLMEX.TXT, beside TOLMEX.EXE", false}; }

}  // namespace tolmex
