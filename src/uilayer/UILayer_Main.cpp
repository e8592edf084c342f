#include "uilayer/UILayer_Main.h"

CUILayer* UILayer_FindByName(const char*) { return nullptr; }

CUILayer* UILayer_FindForLayer(const CLayer*) { return nullptr; }
