#include "code/Code_VariableSlots.h"

#include "code/Code_Variable.h"
#include "variable/Variable_BuiltIn.h"

int32_t Variable_FindOrAddSlot(const char* name)
{
    const int32_t id = Variable_FindSlotOrBuiltin(name);
    if (id >= 0) return id;
    // Kept at this id through the load-time resets: objects made before the
    // game data loads hold members under it.
    return Variable_AddSlotName(name);
}

int32_t Variable_FindSlotOrBuiltin(const char* name)
{
    const int32_t id = Variable_FindSlot(name);
    if (id >= 0) return id;
    return Variable_BuiltIn_Find(name);
}
