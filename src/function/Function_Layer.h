// The layer, tile-map and tile built-ins (group "Zebbo..").
#pragma once

void Layer_InitFunctions();
