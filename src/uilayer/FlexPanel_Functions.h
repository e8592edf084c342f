// The flex-panel built-ins, registered first by Misc_InitFunctions.
#pragma once

struct RValue;

// The JSON reader that flexpanel_create_node turns texts into values with:
// false for a text that is not JSON (the reason kept as the last parse
// error). The built-in families hand theirs over at registration.
using FlexPanelJsonParser = bool (*)(RValue* out, const char* text);

void FlexPanel_InitFunctions(FlexPanelJsonParser parseJson);
