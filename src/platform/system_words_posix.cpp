/*
 * Supplies the POSIX wording; logLineEnd, left out, keeps its default "\n".
 */
#include "platform/system_words.hpp"

namespace tolmex {

SystemWords systemWords() { return {"$TOLMEX", "$MOLTAVE", "man tolmex, man tolmex.cfg", false}; }

}  // namespace tolmex
