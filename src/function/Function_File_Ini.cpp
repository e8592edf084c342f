// The INI built-ins: scripts work on one open document at a time, which is
// written back to its file whenever it is closed or replaced after a change.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/IniFile.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_File.h"

// Holds the open INI document for the built-ins, which look up, change and serialise it in memory.
// Both ways of opening first close the previous document, so its changes are not lost. The other
// built-ins, apart from closing, fetch it through DocumentFor, which raises a script error and
// returns null when nothing is open; they then do nothing more.
IniFile* g_IniFile = nullptr;

namespace {

// Serialises (writing the file when changed) and destroys the open document.
std::string CloseOpenDocument()
{
    // Closing with nothing open is no error and gives an empty text.
    if (g_IniFile == nullptr) return {};
    // The text is taken before the delete because ini_close returns it to the script.
    std::string text = g_IniFile->Serialise();
    delete g_IniFile;
    g_IniFile = nullptr;
    return text;
}

IniFile* DocumentFor(const char* error)
{
    if (g_IniFile == nullptr) RaiseScriptError("%s", error);
    return g_IniFile;
}

IniFile* ReadableDocument() { return DocumentFor("Trying to read from undefined INI file"); }
IniFile* WritableDocument() { return DocumentFor("Trying to write to undefined INI file"); }
IniFile* ChangeableDocument() { return DocumentFor("Trying to change undefined INI file"); }

} // namespace

void F_IniOpen(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    // Returns before the close, so a null or empty name leaves the current document open.
    if (name == nullptr || name[0] == '\0') return;
    // Must precede the parse: when the same file is opened again, the pending changes are written
    // before it is read.
    CloseOpenDocument();
    g_IniFile = new IniFile(name);
    g_IniFile->Parse();
}

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CloseOpenDocument();
    g_IniFile = new IniFile(nullptr);
    // An argument that is not a string opens an empty document instead of raising an error.
    g_IniFile->ParseText(args[0].kind == VALUE_STRING ? Arg_GetString(args, 0) : "");
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, CloseOpenDocument().c_str()); }

void F_IniReadString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const IniFile* ini = ReadableDocument();
    if (ini == nullptr) return;
    const IniKeyValue* key = ini->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
    // The third argument is the default for a missing key. With no document open the result is not
    // touched at all.
    Value_SetStringCopy(&result, key != nullptr ? key->value.c_str() : Arg_GetString(args, 2));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The default is stored first, so it stands both for a missing key and when no document is
    // open.
    Result_SetReal(result, Arg_GetReal(args, 2));
    const IniFile* ini = ReadableDocument();
    if (ini == nullptr) return;
    // strtod reads the leading number only: "12abc" gives 12, and "abc" gives 0 rather than the
    // default.
    if (const IniKeyValue* key = ini->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1))) Result_SetReal(result, std::strtod(key->value.c_str(), nullptr));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = WritableDocument()) ini->SetValue(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    IniFile* ini = WritableDocument();
    if (ini == nullptr) return;
    char text[256];
    // Six decimals are kept, so 0.1234567 is stored as 0.123457.
    std::snprintf(text, sizeof text, "%f", Arg_GetReal(args, 2));
    ini->SetValue(Arg_GetString(args, 0), Arg_GetString(args, 1), text);
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const IniFile* ini = ReadableDocument()) Result_SetReal(result, ini->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const IniFile* ini = ReadableDocument()) Result_SetReal(result, ini->FindSection(Arg_GetString(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = ChangeableDocument()) ini->DeleteKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = ChangeableDocument()) ini->DeleteSection(Arg_GetString(args, 0));
}
