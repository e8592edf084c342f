/*
 * Passes name queries, arguments unchanged, to one shared callback.
 */
#include "code/Code_AssetNames.h"

namespace {
AssetNameLookup g_AssetNameLookup = nullptr;
}

const char* Asset_GetName(int32_t index, int32_t assetType)
{
    return g_AssetNameLookup != nullptr ? g_AssetNameLookup(index, assetType) : nullptr;
}

// A new lookup replaces the previous one; they never chain.
void Asset_SetNameLookup(AssetNameLookup lookup) { g_AssetNameLookup = lookup; }
