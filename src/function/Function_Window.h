// The window built-ins: caption, colour, cursor, the mouse in the window and
// through the views, and the displays; registered with the drawing group.
#pragma once

void Window_InitFunctions();
