// The font built-ins of the resource group: fonts added from TrueType files
// and sprites, replaced and deleted, and their settings.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "font/Font_Main.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr const char* kNoSpriteToAdd = "Trying to create font from non-existing sprite.";

// Any index, for the queries that answer "none" rather than fail.
int32_t AnyFontArg(const RValue* args, int32_t n) { return int32_t(Arg_GetRefIndex(args, n, REFTYPE_FONT, true)); }

// Also used to preset -1, a font reference that names no font, which a later call then overwrites
// with the real index.
void ResultFont(RValue& result, int32_t index) { Value_AssignRef(&result, REFTYPE_FONT, index); }

// The caller supplies the message, so adding and replacing report a missing sprite in their own
// words. After false the caller only has to return.
bool SpriteOrRaise(int32_t sprite, const char* message)
{
    if (Sprite_Exists(sprite)) return true;
    RaiseScriptErrorText(message);
    return false;
}

// Font and sprite of a replacement; false after the message of the one missing.
bool ReplacementArgs(const RValue* args, int32_t* font, int32_t* sprite)
{
    *font = FontArg(args, 0);
    *sprite = Arg_GetInt32(args, 1);
    // The font is tested before the sprite, so a call with both missing reports the font alone.
    // Both outputs are already written by then, but they are meant for use only after true.
    if (!Font_Exists(*font)) {
        RaiseScriptErrorText("Trying to replace non-existing font.");
        return false;
    }
    return SpriteOrRaise(*sprite, "Trying to replace font from non-existing sprite.");
}

} // namespace

// The first four arguments are read into locals, which fixes their order; C++ leaves the order
// open for the two read inside the call. Whatever index Font_Add returns becomes the reference,
// without a test here.
void F_FontAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const float size = Arg_GetFloat(args, 1);
    const bool bold = Arg_GetBool(args, 2);
    const bool italic = Arg_GetBool(args, 3);
    ResultFont(result, Font_Add(name, size, bold, italic, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Preset before the sprite test, so a failed call answers a reference to no font and not
    // whatever the result held.
    ResultFont(result, -1);
    const int32_t sprite = Arg_GetInt32(args, 0);
    if (!SpriteOrRaise(sprite, kNoSpriteToAdd)) return;
    // Argument 1 is a number here and a string in the Ext form below; the remaining arguments are
    // read alike in both.
    ResultFont(result, Font_AddSprite(sprite, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultFont(result, -1);
    const int32_t sprite = Arg_GetInt32(args, 0);
    if (!SpriteOrRaise(sprite, kNoSpriteToAdd)) return;
    ResultFont(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The 0 stands for failure and remains when ReplacementArgs has raised its error. The
    // replacement itself can still answer 0, without a message from here.
    Result_SetReal(result, 0);
    int32_t font = -1, sprite = -1;
    if (!ReplacementArgs(args, &font, &sprite)) return;
    Result_SetReal(result, Font_ReplaceSprite(font, sprite, Arg_GetInt32(args, 2), Arg_GetBool(args, 3), Arg_GetInt32(args, 4)) ? 1 : 0);
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    int32_t font = -1, sprite = -1;
    if (!ReplacementArgs(args, &font, &sprite)) return;
    // Differs from the plain form only in argument 2, which is read as a string; checks, messages
    // and results are the same.
    Result_SetReal(result, Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, 2), Arg_GetBool(args, 3), Arg_GetInt32(args, 4)) ? 1 : 0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    const int32_t font = FontArg(args, 0);
    // No existence test comes first: Font_Delete's own answer decides between the error with
    // result 0 and the result 1.
    if (!Font_Delete(font)) {
        RaiseScriptErrorText("Trying to delete non-existing font.");
        return;
    }
    Result_SetReal(result, 1);
}

void F_FontExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // AnyFontArg is used because a question about existence has to answer 0 for an index that
    // names nothing, not stop the script.
    Result_SetReal(result, Font_Exists(AnyFontArg(args, 0)) ? 1 : 0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_Free(&result);
    Value_SetStringCopy(&result, Font_GetName(AnyFontArg(args, 0)));
}

void F_FontGetFontname(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    Value_Free(&result);
    // The empty string covers two cases: no font at that index, and a font that carries no name.
    Value_SetStringCopy(&result, font != nullptr && font->GetName() != nullptr ? font->GetName() : "");
}

void F_FontGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    // A missing font answers 0 here and in the bold and italic queries, but -1 for the first and
    // last character.
    Result_SetReal(result, font != nullptr ? double(font->GetSize()) : 0.0);
}

void F_FontGetBold(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    Result_SetReal(result, font != nullptr && font->IsBold() ? 1 : 0);
}

void F_FontGetItalic(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    Result_SetReal(result, font != nullptr && font->IsItalic() ? 1 : 0);
}

void F_FontGetFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    // The "none" value is -1 because 0 is itself a possible character code.
    Result_SetReal(result, font != nullptr ? font->GetFirst() : -1);
}

void F_FontGetLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    Result_SetReal(result, font != nullptr ? font->GetLast() : -1);
}

// The setting lives in one global, not in a font; the getter below reads the same global back. The
// result is left untouched.
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_FontAddAntiAlias = Arg_GetBool(args, 0); }

void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_FontAddAntiAlias ? 1 : 0); }

void F_FontSetCacheSize(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, 0); }
