#include "function/Function_Platform.h"

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "function/Function_Interaction.h"
#include "io/IO_InputRecorder.h"
#include "io/IO_Main.h"
#include "linux/window/PlatformInteraction.h"
#include "platform/MemoryManager.h"
#include "support/Support_FileM.h"

namespace {

using ButtonTable = bool (*)(int32_t button, int32_t device);

template <ButtonTable kTable> void F_DeviceMouseCheck(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t device = Arg_GetInt32(args, 0);
    Result_SetReal(result, Interaction_MouseCheck(kTable, Arg_GetInt32(args, 1), device) ? 1.0 : 0.0);
}

template <int32_t (*kRoomPosition)(int32_t device)> void F_DeviceMousePosition(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, kRoomPosition(Arg_GetInt32(args, 0)));
}

void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Record(Arg_GetInt32(args, 0)); }
void F_DebugInputSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Save(Arg_GetString(args, 0)); }
void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Playback(Arg_GetString(args, 0)); }

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, OpenURL(Arg_GetString(args, 0))); }
void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, OS_GetLanguage()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, OS_GetRegion()); }

const BuiltinRow kPlatformBuiltins[] = {
    {"url_open", F_UrlOpen, 1},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"debug_input_record", F_DebugInputRecord, 1},
    {"debug_input_save", F_DebugInputSave, 1},
    {"debug_input_playback", F_DebugInputPlayback, 1},
    {"device_mouse_check_button", F_DeviceMouseCheck<IO_MouseButtonDown>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<IO_MouseButtonPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<IO_MouseButtonReleased>, 2},
    {"device_mouse_x", F_DeviceMousePosition<IO_GetMouseRoomX>, 1},
    {"device_mouse_y", F_DeviceMousePosition<IO_GetMouseRoomY>, 1},
};

} // namespace

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, PlatformClipboard_HasText()); }

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    char* text = PlatformClipboard_GetText();
    Value_SetStringCopy(&result, text);
    MEM_FREE(text);
}

// Only a string is put on the clipboard; anything else answers 0.
void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Value_Kind(&args[0]) != VALUE_STRING) {
        Result_SetReal(result, 0.0);
        return;
    }
    PlatformClipboard_SetText(Arg_GetString(args, 0));
}

void Platform_InitFunctions() { Function_AddRows(kPlatformBuiltins); }
