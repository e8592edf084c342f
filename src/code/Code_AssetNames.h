// Asset names for the text form of ref values.
//
// The asset tables belong to the general built-ins; until they are loaded
// they register nothing here and every asset is nameless. The loader of the
// asset tables installs its lookup with Asset_SetNameLookup.
#pragma once

#include <cstdint>

// The name of asset `index` of an asset type (the low bits of the asset
// reference codes: 0 object, 1 sprite, 2 sound, ...), or null for none.
const char* Asset_GetName(int32_t index, int32_t assetType);

using AssetNameLookup = const char* (*)(int32_t index, int32_t assetType);
// Null removes the lookup.
void Asset_SetNameLookup(AssetNameLookup lookup);
