#include "code/Code_VariableSlots.h"

#include "code/Code_Variable.h"
#include "variable/Variable_BuiltIn.h"

int32_t Variable_FindOrAddSlot(const char* name)
{
    const int32_t id = Variable_FindSlotOrBuiltin(name);
    if (id >= 0) return id;
    // Objects made before the game data loads still need their names.
    if (!Variable_NamesExist()) Variable_InitNames(0, 0);
    return Variable_Instance_FindOrAdd(name);
}

int32_t Variable_FindSlotOrBuiltin(const char* name)
{
    const int32_t id = Variable_FindSlot(name);
    if (id >= 0) return id;
    return Variable_BuiltIn_Find(name);
}
