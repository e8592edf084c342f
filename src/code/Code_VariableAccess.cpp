#include "code/Code_VariableAccess.h"

#include <cstring>

#include "code/Code_Variable.h"
#include "platform/MemoryManager.h"

namespace {

uint8_t* s_globalFlags = nullptr;
int32_t s_globalFlagCount = 0;

constexpr int32_t kInitialGlobalFlags = 10000;

} // namespace

uint8_t Variable_IsGlobalId(int32_t slot)
{
    const int64_t index = int64_t(slot) - kVariableIdBase;
    return index >= 0 && index < s_globalFlagCount ? s_globalFlags[index] : 0;
}

void Variable_ResetGlobalFlags()
{
    Variable_FreeGlobalFlags();
    s_globalFlags = static_cast<uint8_t*>(MEM_ALLOC(kInitialGlobalFlags));
    s_globalFlagCount = kInitialGlobalFlags;
}

void Variable_SetGlobalFlags(const uint8_t* flags, int32_t count)
{
    Variable_FreeGlobalFlags();
    if (count <= 0) return;
    s_globalFlags = static_cast<uint8_t*>(MEM_ALLOC(size_t(count)));
    std::memcpy(s_globalFlags, flags, size_t(count));
    s_globalFlagCount = count;
}

void Variable_FreeGlobalFlags()
{
    MEM_FREE(s_globalFlags);
    s_globalFlags = nullptr;
    s_globalFlagCount = 0;
}
