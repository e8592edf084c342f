// Audio: the part the built-in variables read.
//
// Least form until the audio layer exists: the main audio bus as a struct of
// class "AudioBus" (the audio layer gives it its own kind), made on first
// use and kept in the root container for the rest of the game.
#pragma once

class ZBObjectBase;

ZBObjectBase* Audio_GetMainBus();
