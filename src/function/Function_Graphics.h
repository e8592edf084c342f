// The drawing built-ins: every row of the drawing family, registered in
// one table after "Graphic..".
#pragma once

void Graphics_InitFunctions();
