// The frame drawing of the running room.
//
// Least form until views, layers and the application surface arrive: the
// whole window is one view of the room's top-left corner, the room clears
// to the window colour, and every visible, live instance whose object has a
// Draw event runs it, object by object.
#pragma once

void DrawRoom();
