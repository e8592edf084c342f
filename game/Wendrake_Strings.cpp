/*
 * Turns the header's list into the one definition each declared constant needs.
 */
#include "game/Wendrake_Strings.h"

namespace wendrake::str {
#define WENDRAKE_DEFINE_STRING(name, text) const Value name{StaticText{text}};
WENDRAKE_STRINGS(WENDRAKE_DEFINE_STRING)
#undef WENDRAKE_DEFINE_STRING
} // namespace wendrake::str
