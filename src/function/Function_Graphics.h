// The drawing built-ins. Least form: screen_save.
#pragma once

void Graphics_InitFunctions();
