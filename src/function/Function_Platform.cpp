/*
 * Script built-ins that carry clipboard text and the window's handle and device between the
 * platform layer and RValue arguments and results.
 */
#include "function/Function_Platform.h"

#include "code/Code_Args.h"
#include "code/Code_Value.h"
#include "linux/window/PlatformInteraction.h"
#include "support/Support_FileM.h"
#include "platform/MemoryManager.h"

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, PlatformClipboard_HasText()); }

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The buffer is this handler's to free, so its text is copied into the result first; freeing
    // earlier would copy from released memory.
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
    // This path leaves result untouched; only the refusal above writes a value.
    PlatformClipboard_SetText(Arg_GetString(args, 0));
}

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetPointer(result, Window_GetHandle()); }
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetPointer(result, Window_GetDevice()); }
