// Machine-bound ds_map files and buffer runs: an 80-character token made
// from the machine id, then base64 of the map's JSON text and a zero byte.
//
// The token only binds the data to a machine: the body is readable and
// editable by anyone, and the machine id is world-readable on Linux.
#include "function/Function_Data_Structures_Secure.h"

#include <cstdio>
#include <cstring>

#include "base/Base64.h"
#include "base/Digest.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File_Json.h"
#include "io/LoadSave.h"
#include "linux/MachineId.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kTokenLength = 80;
constexpr char kEmptyMapText[] = "{ }";
// The value mixed into the token when "options.ini" gives none.
constexpr char kDefaultSecureMapKey[] = "Quarnel secure map";

const char* SecureMapKey() { return g_Options.secureMapKey != nullptr ? g_Options.secureMapKey : kDefaultSecureMapKey; }

void HashText(Sha1Context* context, const char* first, char separator, const char* second)
{
    Sha1_Init(context);
    Sha1_Update(context, first, uint32_t(std::strlen(first)));
    Sha1_Update(context, &separator, 1);
    Sha1_Update(context, second, uint32_t(std::strlen(second)));
    Sha1_Final(context);
}

char* ZeroedBlock(int64_t size)
{
    auto* block = static_cast<char*>(MEM_ALLOC(size_t(size)));
    std::memset(block, 0, size_t(size));
    return block;
}

// The token and the base64 of the map's JSON text with its zero byte, as
// one new block; *length its characters (no terminator counted).
char* BuildSecureText(int32_t mapIndex, int32_t* length)
{
    char* token = DsSecure_BuildToken();
    char* json = nullptr;
    DsMap_ToJsonText(mapIndex, &json);
    const char* text = json != nullptr ? json : kEmptyMapText;
    const int32_t count = int32_t(std::strlen(text)) + 1;
    const int32_t encodedSize = 4 * ((count + 2) / 3) + 1;
    char* joined = static_cast<char*>(MEM_ALLOC(size_t(kTokenLength + encodedSize)));
    std::memcpy(joined, token, kTokenLength);
    Base64_Encode(reinterpret_cast<const uint8_t*>(text), count, joined + kTokenLength, encodedSize);
    *length = kTokenLength + int32_t(std::strlen(joined + kTokenLength));
    MEM_FREE(token);
    MEM_FREE(json);
    return joined;
}

// The base64 body (zero-terminated) decoded and parsed into a new map; -1
// for a body that holds no JSON object.
int32_t MapFromBody(const char* body, int32_t n)
{
    const int32_t size = (3 * n) / 4 + 4;
    char* decoded = ZeroedBlock(size);
    Base64_Decode(body, size, reinterpret_cast<uint8_t*>(decoded), true);
    const int32_t index = DsMap_FromJsonText(decoded, -1);
    MEM_FREE(decoded);
    return index;
}

// Reads the token through `read`; false (nothing more read) when it is not
// this machine's.
template <typename Read> bool ReadToken(Read read)
{
    char token[kTokenLength + 1] = {};
    read(token, kTokenLength);
    return DsSecure_CheckToken(token);
}

} // namespace

char* DsSecure_BuildToken()
{
    const char* id = OS_GetMachineGuid();
    const char* key = SecureMapKey();
    Sha1Context first;
    Sha1Context second;
    HashText(&first, key, ':', id);
    HashText(&second, id, ';', key);
    char* token = static_cast<char*>(MEM_ALLOC(kTokenLength + 1));
    for (int i = 0; i < 5; ++i) {
        std::snprintf(token + 16 * i, 9, "%08x", first.hash[i]);
        std::snprintf(token + 16 * i + 8, 9, "%08x", second.hash[i]);
    }
    return token;
}

bool DsSecure_CheckToken(const char* text)
{
    char* token = DsSecure_BuildToken();
    const bool same = std::strlen(text) == kTokenLength && std::memcmp(text, token, kTokenLength) == 0;
    MEM_FREE(token);
    return same;
}

DS_BUILTIN(F_DsMapSecureSave)
{
    Result_SetReal(result, 0);
    if (Ds_ResolveMap(args, 0) == nullptr) return;
    const int32_t map = Ds_ArgIndex(args, 0, REFTYPE_DS_MAP);
    const char* name = Arg_GetString(args, 1);
    int32_t length;
    char* text = BuildSecureText(map, &length);
    LoadSave_WriteSaveFile(name, text, length);
    MEM_FREE(text);
}

DS_BUILTIN(F_DsMapSecureSaveBuffer)
{
    Result_SetReal(result, 0);
    if (Ds_ResolveMap(args, 0) == nullptr) return;
    const int32_t map = Ds_ArgIndex(args, 0, REFTYPE_DS_MAP);
    const int32_t buffer = Arg_GetInt32(args, 1);
    int32_t length;
    char* text = BuildSecureText(map, &length);
    RValue value;
    Value_InitStringCopy(&value, text);
    MEM_FREE(text);
    Result_SetReal(result, Buffer_Write(buffer, BUFFER_TEXT, &value));
    Value_Free(&value);
}

DS_BUILTIN(F_DsMapSecureLoad)
{
    Ds_MakeRef(&result, REFTYPE_DS_MAP, -1);
    const std::string path = LoadSave_SavePath(Arg_GetString(args, 0));
    // A refused name resolves to "", which would name the working folder.
    if (path.empty()) return;
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    const int32_t size = LoadSave_fseek(file, 0, 2);
    LoadSave_fseek(file, 0, 0);
    if (ReadToken([&](char* token, int32_t n) { LoadSave_fread(token, 1, n, file); })) {
        const int32_t n = size - (kTokenLength - 1);
        char* body = ZeroedBlock(n + 1);
        LoadSave_fread(body, 1, n, file);
        Ds_MakeRef(&result, REFTYPE_DS_MAP, MapFromBody(body, n));
        MEM_FREE(body);
    }
    LoadSave_fclose(file);
}

DS_BUILTIN(F_DsMapSecureLoadBuffer)
{
    Ds_MakeRef(&result, REFTYPE_DS_MAP, -1);
    IBuffer* buffer = Buffer_Get(Arg_GetRefChecked(args, 0, REFTYPE_BUFFER, nullptr, true, false));
    if (buffer == nullptr) return;
    if (!ReadToken([&](char* token, int32_t n) { buffer->ReadBlock(token, 1, n); })) return;
    const int32_t n = int32_t(buffer->m_Size) - (kTokenLength - 1);
    if (n <= 0) return;
    char* body = ZeroedBlock(n + 1);
    buffer->ReadBlock(body, 1, n);
    Ds_MakeRef(&result, REFTYPE_DS_MAP, MapFromBody(body, n));
    MEM_FREE(body);
}
