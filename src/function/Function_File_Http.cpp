// The HTTP built-ins: each request returns its id at once; the result comes
// as asynchronous event 62.
#include "function/Function_File_Http.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Data_Structures.h"
#include "io/LoadSave_Http.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"

namespace {

// Validates the script's URL, hands the request to the io layer and gives back the id that layer
// returns. The request built-ins all enter through RequestUrl, which stores -1 first, so an early
// return already reports failure. They pass on the shared g_HttpConnectTimeout as it stands at
// that moment, so changing it affects later requests only. F_HttpRequest can also tie up a script
// buffer for the response, and must undo that itself if the request does not start.
constexpr int32_t kMinConnectTimeout = 1;
constexpr int32_t kMaxConnectTimeout = 600000;

// False, with the error raised, in a live wallpaper.
bool HttpAllowed(const char* name)
{
    // Set before the wallpaper test, so a refused call also marks HTTP as used.
    g_HttpUsed = true;
    if (!g_Options.wallpaper) return true;
    RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", name);
    return false;
}

// The exact lower-case prefixes only.
bool IsHttpUrl(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The URL argument of a request built-in, or null with the result -1.
const char* RequestUrl(RValue& result, const char* name, RValue* args)
{
    // Stored before both checks, so callers write a result only when they get a URL back.
    Result_SetReal(result, -1);
    if (!HttpAllowed(name)) return nullptr;
    const char* url = Arg_GetString(args, 0);
    return IsHttpUrl(url) ? url : nullptr;
}

// Undoes the cast in HoldBuffer: the user data is a table index carried in a pointer, never an
// address to read through.
int32_t BufferIndexOf(void* userData) { return int32_t(reinterpret_cast<intptr_t>(userData)); }

// A request whose response fills an empty buffer holds that buffer until
// its event.
void* HoldBuffer(int32_t index, IBuffer* buffer)
{
    ++buffer->m_InUse;
    return reinterpret_cast<void*>(intptr_t(index));
}

} // namespace

void F_HttpGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const char* url = RequestUrl(result, "http_get", args))
        Result_SetReal(result, LoadSave_HttpGet(url, &Http_ProcessToString, nullptr, nullptr, g_HttpConnectTimeout));
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const char* url = RequestUrl(result, "http_get_file", args))
        Result_SetReal(result, LoadSave_HttpGetFile(url, Arg_GetString(args, 1), g_HttpConnectTimeout));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const char* url = RequestUrl(result, "http_post_string", args))
        Result_SetReal(result, LoadSave_HttpPost(url, Arg_GetString(args, 1), &Http_ProcessToString, nullptr, nullptr, g_HttpConnectTimeout));
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* url = RequestUrl(result, "http_request", args);
    if (url == nullptr) return;
    const char* method = Arg_GetString(args, 1);
    const int32_t headerMap = Ds_ArgIndex(args, 2, REFTYPE_DS_MAP);
    const void* body = nullptr;
    int64_t bodyLength = 0;
    HttpProcessCallback process = &Http_ProcessToString;
    void* userData = nullptr;
    if (Value_Kind(&args[3]) == VALUE_STRING) {
        body = Value_GetStringText(&args[3]);
        bodyLength = body != nullptr ? int64_t(std::strlen(static_cast<const char*>(body))) : 0;
    } else {
        const int32_t index = Arg_GetRefChecked(args, 3, REFTYPE_BUFFER, nullptr, false, false);
        if (IBuffer* buffer = Buffer_Get(index)) {
            // A buffer with content is the request body and the response arrives as a string; one
            // with a used size of 0 receives the response instead.
            if (buffer->m_UsedSize > 0) {
                body = buffer->m_pAlignedData;
                bodyLength = buffer->m_UsedSize;
            } else {
                process = &Http_ProcessToBuffer;
                userData = HoldBuffer(index, buffer);
            }
        }
    }
    bool hasCookie = false;
    // The body length is passed by address and may be adjusted here, so the headers must be built
    // before the request reads bodyLength and hasCookie.
    char* headers = Http_BuildHeaders(headerMap, &bodyLength, &hasCookie);
    const int32_t id = LoadSave_HttpRequest(url, method, headers, body, process, nullptr, userData, g_HttpConnectTimeout, bodyLength, hasCookie);
    MEM_FREE(headers);
    // A negative id means no event will release the buffer, so the hold ends here. The callback
    // tells whether a hold was taken; userData cannot, since buffer index 0 also casts to null.
    if (id < 0 && process == &Http_ProcessToBuffer) Buffer_DecrementInUse(BufferIndexOf(userData));
    Result_SetReal(result, id);
}

void F_HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (!HttpAllowed("http_get_connect_timeout")) return;
    Result_SetInt32(result, g_HttpConnectTimeout);
}

void F_HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!HttpAllowed("http_set_connect_timeout")) return;
    // Out-of-range values are pulled to the nearest limit without an error: 0 becomes 1 and 700000
    // becomes 600000.
    g_HttpConnectTimeout = std::clamp(Arg_GetInt32(args, 0), kMinConnectTimeout, kMaxConnectTimeout);
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (HttpAllowed("http_get_request_crossorigin")) Value_SetStringCopy(&result, "");
}

void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int32_t, RValue*) { HttpAllowed("http_set_request_crossorigin"); }
