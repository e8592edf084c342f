#pragma once

// The surface built-ins of the drawing family: creation, targets, copies
// and pixel reads.
void GraphicsSurface_InitFunctions();
