// The text built-ins of the platform group: base64 of strings, MD5 and
// SHA-1 digests of strings and files, and the cloud saves, which this
// platform's empty cloud service never answers; and the device id that
// os_get_info gives, a digest too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Digest.h"
#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "form/Form_Data.h"
#include "code/Code_Function.h"
#include "function/Zebbo_Functions.h"
#include "io/LoadSave.h"
#include "io/LoadSaveFOpen.h"
#include "linux/MachineId.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// ---- digests --------------------------------------------------------------------

struct Md5Digest {
    Md5Context context;
    void Begin() { Md5_Init(&context); }
    void Add(const void* bytes, uint32_t count) { Md5_Update(&context, bytes, count); }
    // Md5_Final writes into the context, so Hex comes once, after Begin and the last Add; Begin
    // must run again before the object is reused.
    std::string Hex()
    {
        Md5_Final(&context);
        char text[33] = {};
        // Each byte gives two digits and a zero that the next pair overwrites. Byte 15 lands at
        // offsets 30 and 31 with its zero at 32, the last of the 33 chars.
        for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
        return text;
    }
};

// Offers the same Begin, Add and Hex as Md5Digest, which is all the F_Digest templates ask of
// their Digest parameter.
struct Sha1Digest {
    Sha1Context context;
    void Begin() { Sha1_Init(&context); }
    void Add(const void* bytes, uint32_t count) { Sha1_Update(&context, bytes, count); }
    std::string Hex()
    {
        Sha1_Final(&context);
        char text[41] = {};
        // The result is five 32-bit words here, not bytes, so each prints as eight digits; word 4
        // fills offsets 32 to 39 with its zero at 40.
        for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.hash[i]);
        return text;
    }
};

// A code point beyond 16 bits becomes its low 16 bits and then the bits
// above them, not a surrogate pair: the digest of such a text must stay the
// one games stored before.
std::vector<uint8_t> SixteenBitUnits(const char* text)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t unit) {
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t((unit >> 8) & 0xFF));
    };
    while (*text != '\0') {
        const uint32_t code = UTF8_DecodeChar(&text);
        put(code & 0xFFFF);
        // Code point 0x1F600 gives the units 0xF600 and 0x0001, hashed low byte first as 00 F6 01
        // 00.
        if (code >= 0x10000) put(code >> 16);
    }
    return bytes;
}

template <typename Digest> void F_DigestUtf8(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    Digest digest;
    digest.Begin();
    // The closing zero is not hashed. An empty string still gives a digest, that of zero bytes.
    digest.Add(text, uint32_t(std::strlen(text)));
    Value_SetStringCopy(&result, digest.Hex().c_str());
}

template <typename Digest> void F_DigestUnicode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::vector<uint8_t> units = SixteenBitUnits(Arg_GetString(args, 0));
    Digest digest;
    digest.Begin();
    digest.Add(units.data(), uint32_t(units.size()));
    Value_SetStringCopy(&result, digest.Hex().c_str());
}

// The save area first, then the bundle; "" when the file is in neither.
std::string FindGameFile(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return "";
}

template <typename Digest> void F_DigestFile(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string path = FindGameFile(Arg_GetString(args, 0));
    // An empty path skips fopen, so a missing file and one that cannot be opened both answer an
    // empty string. A file of no bytes differs: it opens, the loop adds nothing and a full-length
    // digest comes out.
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Value_SetStringCopy(&result, "");
    Digest digest;
    digest.Begin();
    uint8_t piece[2048];
    for (size_t read; (read = std::fread(piece, 1, sizeof piece, file)) > 0;) digest.Add(piece, uint32_t(read));
    std::fclose(file);
    Value_SetStringCopy(&result, digest.Hex().c_str());
}

// ---- cloud ------------------------------------------------------------------------

// The cloud service is an empty hook here, so no asynchronous event
// follows: each call answers the id the next request would take.
bool CloudArgumentsValid(int32_t argc, const RValue* args)
{
    if (argc != 2) {
        RaiseScriptError("Illegal argument count");
        return false;
    }
    if (Value_Kind(&args[0]) != VALUE_STRING && Value_Kind(&args[1]) != VALUE_STRING) {
        RaiseScriptError("Illegal argument type");
        return false;
    }
    return true;
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const int32_t length = int32_t(std::strlen(text));
    // Base64 turns each 3 bytes, or a shorter rest, into 4 characters; the extra 4 cover that
    // rounding and the closing zero. One byte needs 4 characters and the zero, and 1 * 4 / 3 + 4
    // is exactly 5.
    std::vector<char> encoded(size_t(length) * 4 / 3 + 4, '\0');
    Base64_Encode(reinterpret_cast<const uint8_t*>(text), length, encoded.data(), int32_t(encoded.size()));
    Value_SetStringCopy(&result, encoded.data());
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    // Four characters decode to at most 3 bytes; the spare bytes stay zero and close the text.
    std::vector<char> decoded(std::strlen(text) * 3 / 4 + 4, '\0');
    Base64_Decode(text, int32_t(decoded.size()), reinterpret_cast<uint8_t*>(decoded.data()), true);
    Value_SetStringCopy(&result, decoded.data());
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // 0 is the answer for both early returns below; the id replaces it only once the checks have
    // passed.
    Result_SetReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    const char* name = Value_Kind(&args[0]) == VALUE_STRING ? Arg_GetString(args, 0) : "";
    if (FindGameFile(name).empty()) return void(g_DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name));
    Result_SetReal(result, Http_PeekNextRequestId());
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    if (CloudArgumentsValid(argc, args)) Result_SetReal(result, Http_PeekNextRequestId());
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Http_PeekNextRequestId()); }

// Script name, handler and argument count. The base64 and digest handlers ignore argc and read
// argument 0 directly, while the two cloud saves check the count themselves.
const BuiltinRow kTextBuiltins[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_DigestUtf8<Md5Digest>, 1},
    {"sha1_string_utf8", F_DigestUtf8<Sha1Digest>, 1},
    {"md5_string_unicode", F_DigestUnicode<Md5Digest>, 1},
    {"sha1_string_unicode", F_DigestUnicode<Sha1Digest>, 1},
    {"md5_file", F_DigestFile<Md5Digest>, 1},
    {"sha1_file", F_DigestFile<Sha1Digest>, 1},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};

} // namespace

void Platform_AddTextFunctions() { Function_AddRows(kTextBuiltins); }

std::string Platform_DeviceIdForGame()
{
    const char* machine = OS_GetMachineGuid();
    // The marker text is passed on as it is; hashing it would give all such machines one
    // ordinary-looking id per game.
    if (std::strcmp(machine, "NOT SUPPORTED") == 0) return machine;
    Sha1Digest digest;
    digest.Begin();
    digest.Add(machine, uint32_t(std::strlen(machine)));
    // The raw bytes of the number and then sizeof identifier bytes, not its text length, join the
    // same running digest. Content, sizes and order all shape the id, so changing any of them
    // gives devices new ids.
    digest.Add(&g_GeneralInfo.gameId, sizeof g_GeneralInfo.gameId);
    digest.Add(g_GeneralInfo.identifier, sizeof g_GeneralInfo.identifier);
    return digest.Hex();
}
