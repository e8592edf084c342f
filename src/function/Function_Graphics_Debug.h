// The debug-overlay control built-ins (registered by Graphics_InitFunctions).
#pragma once

#include <cstdint>

// Declares the debug-overlay functions that scripts can call, along with the hook that installs
// the services they rely on. RValue and CInstance are only named here, which is enough because the
// signatures use them by reference or pointer.
struct RValue;
class CInstance;

// Spells out the common built-in signature once, so the declarations below cannot drift apart. It
// is undefined after the last one to keep the name out of including files.
#define DEBUG_CONTROL_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
DEBUG_CONTROL_BUILTIN(F_RefCreate);
DEBUG_CONTROL_BUILTIN(F_DbgView);
DEBUG_CONTROL_BUILTIN(F_DbgSection);
DEBUG_CONTROL_BUILTIN(F_DbgSlider);
DEBUG_CONTROL_BUILTIN(F_DbgDropDown);
DEBUG_CONTROL_BUILTIN(F_DbgWatch);
DEBUG_CONTROL_BUILTIN(F_DbgSameLine);
DEBUG_CONTROL_BUILTIN(F_DbgButton);
DEBUG_CONTROL_BUILTIN(F_DbgTextInput);
DEBUG_CONTROL_BUILTIN(F_DbgCheckbox);
DEBUG_CONTROL_BUILTIN(F_DbgColour);
DEBUG_CONTROL_BUILTIN(F_DbgText);
DEBUG_CONTROL_BUILTIN(F_DbgTextSeparator);
DEBUG_CONTROL_BUILTIN(F_DbgSprite);
DEBUG_CONTROL_BUILTIN(F_DbgViewDelete);
DEBUG_CONTROL_BUILTIN(F_DbgViewExists);
DEBUG_CONTROL_BUILTIN(F_DbgSectionDelete);
DEBUG_CONTROL_BUILTIN(F_DbgSectionExists);
DEBUG_CONTROL_BUILTIN(F_DbgSliderInt);
DEBUG_CONTROL_BUILTIN(F_DbgAddFontGlyphs);
DEBUG_CONTROL_BUILTIN(F_DbgSpriteButton);
DEBUG_CONTROL_BUILTIN(F_DbgSetView);
DEBUG_CONTROL_BUILTIN(F_DbgSetSection);
DEBUG_CONTROL_BUILTIN(F_DbgControlDelete);
DEBUG_CONTROL_BUILTIN(F_DbgControlExists);
DEBUG_CONTROL_BUILTIN(F_DbgGetGamepadInput);
#undef DEBUG_CONTROL_BUILTIN

// The overlay's JSON decoder and the console's asset lookup.
void DebugControls_InstallServices();
