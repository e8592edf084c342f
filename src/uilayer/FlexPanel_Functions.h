// The flex-panel built-ins, registered first by Misc_InitFunctions.
#pragma once

void FlexPanel_InitFunctions();
