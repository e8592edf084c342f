// The module entry of the wendrake program. It is the program's own, not
// the game library's: tools that extend the game's table (wendrake_probe)
// link the library with an entry of their own.
#include "game/Wendrake_Module.h"

bool Game_FillCompiledModule(CompiledModuleInfo* info)
{
    Wendrake_FillFrom(info, Wendrake_GetModule());
    return true;
}
