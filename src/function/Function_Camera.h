// The camera and view built-ins, registered at run-time initialisation.
#pragma once

void Camera_InitFunctions();
