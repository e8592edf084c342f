/*
 * Answers script calls about mouse devices, the host system, URLs, virtual keys, the application
 * surface, GUI size and video playback. Handlers read their arguments by position, ask an engine
 * module and write a real, string, array or reference into the result. Two tables bind script
 * names to handlers, with templates serving names that differ in one function or value, and
 * Platform_InitFunctions registers the tables around rows kept elsewhere. GUI handlers share
 * g_GuiSize; the video handlers share s_video, which video_draw creates, resizes and releases, and
 * which Platform_FreeVideo clears at shutdown.
 */
#include "function/Zebbo_Functions.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "code/Code_Internals.h"
#include "code/CompiledModule.h"
#include "code/Code_Value.h"
#include "function/Function_Data_Structures.h"
#include "buffer/Buffer_Vertex.h"
#include "code/Code_Error.h"
#include "extension/Extension_GuiSize.h"
#include "form/Form_Data.h"
#include "function/Function_Interaction.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics/Graphics_Window.h"
#include "graphics/VideoPlayer.h"
#include "io/IO_InputRecorder.h"
#include "io/IO_Main.h"
#include "io/LoadSave.h"
#include "networking/Network_Socket.h"
#include "option/Option_Main.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "platform/Console.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_FileM.h"

namespace {

// ---- mouse devices, input recording, host queries -----------------------------

template <ButtonTable kTable> void F_DeviceMouseCheck(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The device is argument 0 and the button argument 1. The device is read first, so when both
    // have a wrong type its error is the one raised first.
    const int32_t device = Arg_GetInt32(args, 0);
    Result_SetReal(result, Interaction_MouseCheck(kTable, Arg_GetInt32(args, 1), device) ? 1.0 : 0.0);
}

// The axis is chosen at compile time by the function passed in, so the x and y names share one
// body. The room position is a whole number, widened to a real for the script.
template <int32_t (*kRoomPosition)(int32_t device)> void F_DeviceMousePosition(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, kRoomPosition(Arg_GetInt32(args, 0)));
}

// The three recorder built-ins leave the result untouched. Recording takes a number, while saving
// and playback take a string.
void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Record(Arg_GetInt32(args, 0)); }
void F_DebugInputSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Save(Arg_GetString(args, 0)); }
void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { InputRecorder_Playback(Arg_GetString(args, 0)); }

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, OS_GetLanguage()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, OS_GetRegion()); }

// Fits host queries that take nothing and return a double; a query with another return type needs
// its own handler or a wrapper, because the template parameter must match exactly.
template <double (*kQuery)()> void F_HostReal(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, kQuery()); }

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Window_HasFocus() ? 1.0 : 0.0); }

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The map comes from the video query already made, and two more keys are added to it before
    // its handle goes to the script as a map reference. Nothing here destroys the map.
    const int32_t map = OS_GetVideoInfo();
    // The temporary string lives until the end of this statement, so its character pointer is good
    // for this call and no longer.
    DsMap_AddString(map, "udid", Platform_DeviceIdForGame().c_str());
    DsMap_AddReal(map, "is64bit", 1);
    Ds_MakeRef(&result, REFTYPE_DS_MAP, map);
}

template <int32_t (*kRaw)(int32_t device)> void F_DeviceMouseRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, kRaw(Arg_GetInt32(args, 0)));
}

// Ignores its arguments, so os_check_permission answers 0 whatever permission is named.
template <int kValue> void F_Fixed(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, kValue); }

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, CompiledModule_IsActive() ? 1 : 0); }
void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_PauseEventRegistered ? 1 : 0); }
void F_GetTimer(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, double(Timing_GetTime())); }

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // A null configuration name becomes "Default"; an empty but non-null one is returned as it is.
    const char* name = g_GeneralInfo.configName;
    Value_SetStringCopy(&result, name != nullptr ? name : "Default");
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set before the mode is checked, so the result already holds false when an unsupported mode
    // raises the error.
    Result_SetBool(result, false);
    // Without an argument the mode is 1. The mode is checked against 0 to 3 but does not change
    // the query: modes 0 and 3 get the same answer.
    const int32_t mode = argc >= 1 ? Arg_GetInt32(args, 0) : 1;
    if (mode < 0 || mode > 3) return RaiseScriptError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
    Result_SetBool(result, Network_ConnectionStatus() == 2);
}

// Arguments that are read, so their type errors show, and otherwise unused
// on this platform.
void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Arg_GetBool(args, 0);
    Arg_GetBool(args, 1);
    Result_SetReal(result, 0);
}
void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Arg_GetBool(args, 0); }
void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    for (int32_t i = 0; i < 4; ++i) Arg_GetString(args, i);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, "localhost"); }
void F_ExtensionStubfuncString(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, ""); }

// In live-wallpaper mode the URL built-ins raise their error first.
void CheckNotWallpaper(const char* name)
{
    if (g_Options.wallpaper) RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", name);
}

bool StartsWithNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// A saved or bundled file opens as a file URL of its absolute path
// ("file:/" and the path after its root); "" when the name is refused.
std::string GameFileUrl(const char* name, bool* found)
{
    std::string path;
    // The save area is asked first, so a saved file hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) path = LoadSave_SavePath(name);
    else if (LoadSave_BundleFileExists(name)) path = LoadSave_BundlePath(name);
    else return *found = false, "";
    *found = true;
    // Here found stays true with an empty URL, which lets the caller tell a refused name from a
    // file that does not exist.
    if (path.empty()) return "";
    // Leading slashes are stripped and one is put back by the prefix: "/data/help.html" becomes
    // "file:/data/help.html", and "//data/help.html" gives the same.
    return "file:/" + path.substr(path.find_first_not_of('/'));
}

// Only web and mail links leave the engine: any other scheme could start
// whatever program the desktop binds to it, and URLs can come from network
// data.
bool SchemeAllowed(const char* url)
{
    for (const char* scheme : {"http:", "https:", "mailto:"}) {
        if (StartsWithNoCase(url, scheme)) return true;
    }
    return false;
}

// Shared by the three URL built-ins. Tries the text as a game file when it has no real scheme,
// otherwise demands an allowed scheme, and returns what OpenURL reports. The result is 0 on the
// paths that raise an error.
void UrlOpen(RValue& result, int32_t argc, RValue* args)
{
    CheckNotWallpaper("url_open");
    Result_SetReal(result, 0);
    if (argc != 1) return RaiseScriptError("Illegal argument count");
    if (Value_Kind(&args[0]) != VALUE_STRING) return RaiseScriptError("Illegal argument type");
    const char* text = Arg_GetString(args, 0);
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text + 1) {
        bool found = false;
        const std::string url = GameFileUrl(text, &found);
        if (!found)
            return RaiseScriptError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.");
        // The file URL is built here from a file that was found, so it does not pass through
        // SchemeAllowed, whose list has no "file:". An empty URL falls through to that check,
        // which rejects the bare name.
        if (!url.empty()) return Result_SetReal(result, OpenURL(url.c_str()));
    }
    if (!SchemeAllowed(text)) return RaiseScriptError("Requested URI protocol is not supported.");
    Result_SetReal(result, OpenURL(text));
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { UrlOpen(result, argc, args); }

// The wallpaper error carries the name the script called, because this check runs before the one
// in UrlOpen that reports "url_open".
template <const char* kName> void F_UrlOpenWithOptions(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CheckNotWallpaper(kName);
    // Options after the URL are dropped by passing a count of 1: a url_open_full call with 3
    // arguments passes the count test in UrlOpen. A count of 0 is kept, so a call without a URL
    // still raises the argument count error.
    UrlOpen(result, argc <= 0 ? argc : 1, args);
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kUrlOpenExt[] = "url_open_ext";
constexpr char kUrlOpenFull[] = "url_open_full";

// ---- virtual keys and release mode ---------------------------------------------

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The free slot is sought before the arguments are read, so a full table answers -1 without
    // looking at them.
    VirtualKey* key = VirtualKey_FindFree();
    if (key == nullptr) return Result_SetReal(result, -1);
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    const int32_t width = Arg_GetInt32(args, 2), height = Arg_GetInt32(args, 3);
    // The slot number comes from the pointer's distance to the start of the table. It is stored in
    // the record, where F_VirtualKeyDelete reads it back.
    const int16_t index = int16_t(key - g_InputState.virtualKeys);
    *key = VirtualKey{1, index, x, y, x + width, y + height, width, height, {0, 0}, Arg_GetInt32(args, 4), 0};
    // Handles start at 1: slot 0 gives handle 1, and VirtualKeyOf subtracts the 1 again. Handle 0
    // therefore maps to index -1 and is rejected.
    Result_SetReal(result, index + 1);
}

// The record of a handle (index + 1), or null after raising the error.
VirtualKey* VirtualKeyOf(const RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0) - 1;
    // With 8 records, handles 1 to 8 pass and 9 fails, since it gives index 8. The check covers
    // the range of the table and does not look at whether the slot is in use.
    if (g_InputState.virtualKeys == nullptr || index < 0 || index >= g_InputState.virtualKeyCount) {
        RaiseScriptError("Illegal virtual key handle");
        return nullptr;
    }
    return &g_InputState.virtualKeys[index];
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (VirtualKey* key = VirtualKeyOf(args)) VirtualKey_Delete(key->index);
}

template <bool kShown> void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    constexpr int16_t kShownFlag = 2;
    // Only the shown bit changes: flags of 1 become 3 when shown and return to 1 when hidden.
    // Repeating either call changes nothing more.
    if (VirtualKey* key = VirtualKeyOf(args)) key->flags = kShown ? int16_t(key->flags | kShownFlag) : int16_t(key->flags & ~kShownFlag);
}

// Release mode selects the fast handlers that skip the argument checks.
void F_ReleaseMode(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // In wallpaper mode the handlers stay as they were chosen before, and the argument is not
    // read.
    if (g_Options.wallpaper) return;
    const bool validating = Arg_GetReal(args, 0) < 0.5;
    DsGrid_SelectAccessHandlers(validating);
    VertexBuffer_SetReleaseMode(validating);
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    // The array holds edges, not a position and size: left, top, right, bottom, in that order. The
    // width is element 2 minus element 0.
    const double corners[4] = {double(left), double(top), double(right), double(bottom)};
    Array_CreateFromReals(&result, corners, 4);
}

// ---- application surface and GUI size -------------------------------------------

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    ApplicationSurface_Enable(Arg_GetReal(args, 0) > 0.5);
}
void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, g_ApplicationSurfaceEnabled ? 1 : 0);
}
void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A flag apart from the one behind application_surface_enable: changing it neither creates nor
    // frees the surface here.
    g_ApplicationSurfaceDrawEnabled = Arg_GetReal(args, 0) > 0.5;
}
void F_ApplicationSurfaceIsDrawEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, g_ApplicationSurfaceDrawEnabled ? 1 : 0);
}

// The GUI size asked for; without one the window's client size when
// maximised or without an application surface, else the surface's; over
// the GUI scale.
int32_t GuiExtent(int32_t requested, int32_t client, int32_t surface, float scale)
{
    int32_t size = requested;
    // A negative request means that no size was asked for. With a surface 1920 wide, no maximise
    // and a scale of 1.5, a request of -1 gives 1920 / 1.5 = 1280.
    if (size < 0) size = g_GuiSize.maximise || !Surface_Exists(g_ApplicationSurface) ? client : surface;
    // A scale of 0 counts as 1, which avoids a division by zero. The quotient is cut, not rounded:
    // 1000 over 3 gives 333.
    return int32_t(float(size) / (scale == 0 ? 1.0f : scale));
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, GuiExtent(g_GuiSize.width, g_SharedRunnerBlock->clientWidth, g_ApplicationSurfaceWidth, g_GuiSize.scaleX));
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, GuiExtent(g_GuiSize.height, g_SharedRunnerBlock->clientHeight, g_ApplicationSurfaceHeight, g_GuiSize.scaleY));
}

// A mouse device's window position in GUI space, through the inverse of the
// last GUI pass; a device outside 0..9 sets no result.
template <float (*kTransform)(float, float)> void F_DeviceMouseToGui(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t device = Arg_GetInt32(args, 0);
    if (device < 0 || device >= kInputDeviceCount) return;
    // Rounds down rather than towards zero, so -0.5 becomes -1 and positions left of or above the
    // GUI origin do not fall onto pixel 0.
    Result_SetReal(result, std::floor(kTransform(float(IO_GetDeviceRawX(device)), float(IO_GetDeviceRawY(device)))));
}

// A change made during the GUI pass shows in the rest of it.
void ApplyGuiChange()
{
    if (g_DrawingGui) Render_ApplyGuiView();
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The whole record is reset first, so maximise, scale and offset values from an earlier call
    // do not outlive a plain size request.
    g_GuiSize = GuiSizeSettings{};
    g_GuiSize.width = Arg_GetInt32(args, 0);
    g_GuiSize.height = Arg_GetInt32(args, 1);
    ApplyGuiChange();
    Result_SetReal(result, 0);
}

void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    g_GuiSize = GuiSizeSettings{};
    g_GuiSize.maximise = true;
    // (-1, -1) keeps the defaults.
    const bool defaults = argc == 2 && Arg_GetReal(args, 0) == -1 && Arg_GetReal(args, 1) == -1;
    if (!defaults) {
        // The arguments fill this list from the left. Two arguments set the scales and leave the
        // offsets at their defaults; the loop stops at four, the length of the list.
        float* const targets[] = {&g_GuiSize.scaleX, &g_GuiSize.scaleY, &g_GuiSize.offsetX, &g_GuiSize.offsetY};
        for (int32_t i = 0; i < std::min(argc, 4); ++i) *targets[i] = Arg_GetFloat(args, i);
    }
    ApplyGuiChange();
}

// ---- video -------------------------------------------------------------------

// The frame the scripts draw: a surface without depth of the frame's size,
// filled from a buffer that the player writes each frame.
struct VideoSurface {
    int32_t surface = -1;
    int32_t buffer = -1;
    int32_t width = 0;
    int32_t height = 0;
};

VideoSurface s_video;

constexpr int32_t kBufferFixed = 0;

void FreeVideoSurface()
{
    // Scripts receive this surface from video_draw, so it may be gone already; the existence check
    // covers that. The buffer handle is not handed out here, so its sign is enough.
    if (s_video.surface >= 0 && Surface_Exists(s_video.surface)) Surface_Free(s_video.surface, true);
    if (s_video.buffer >= 0) Buffer_Free(s_video.buffer);
    // Back to -1 handles, so a second call frees nothing, and video_draw can build the pair again
    // later.
    s_video = VideoSurface{};
}

void MakeVideoSurface(int32_t width, int32_t height)
{
    FreeVideoSurface();
    // Four bytes for each RGBA8 pixel: a 1920 x 1080 frame takes 8,294,400 bytes.
    s_video.buffer = Buffer_Create(uint32_t(width * height * 4), kBufferFixed, 1);
    // The depth setting is global, so it is switched off just around the creation and then put
    // back, leaving other surfaces with the game's own setting.
    const bool depth = g_SurfaceDepthEnabled;
    g_SurfaceDepthEnabled = false;
    s_video.surface = Surface_Create(width, height, -1, SURFACE_RGBA8);
    g_SurfaceDepthEnabled = depth;
    s_video.width = width;
    s_video.height = height;
}

void CopyBufferToSurface()
{
    if (Surface_Exists(s_video.surface)) Buffer_Get(s_video.buffer)->SetSurface(s_video.surface, 0);
}

// The surface is made at 1 x 1 first and at the frame's size once the player
// knows it.
void EnsureVideoSurface()
{
    // Also rebuilds the pair when the surface was lost between two draws.
    if (s_video.surface < 0 || !Surface_Exists(s_video.surface)) MakeVideoSurface(1, 1);
    const int32_t width = VideoPlayer_GetWidth();
    const int32_t height = VideoPlayer_GetHeight();
    // A size of 0 keeps the current surface. A change of size during playback replaces surface and
    // buffer, so scripts should use the handle from the latest video_draw instead of keeping an
    // old one.
    if (width > 0 && height > 0 && (width != s_video.width || height != s_video.height)) MakeVideoSurface(width, height);
}

// Builds the three-element array that video_draw returns: the status number, the frame surface,
// and a second surface slot that is -1 here. The array is made from reals first, then slots 1 and
// 2 are overwritten with surface references.
void SetDrawResult(RValue& result, double error, int32_t surface)
{
    const double zeros[3] = {error, 0, 0};
    Array_CreateFromReals(&result, zeros, 3);
    Value_AssignRef(&result.arr->items[1], REFTYPE_SURFACE, surface);
    Value_AssignRef(&result.arr->items[2], REFTYPE_SURFACE, -1);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const double error = VideoPlayer_IsClosed() == 0 ? 0 : -1;
    // Tested before the closed branch, so in this state the last surface is returned as it stands:
    // no frame is read and nothing is freed.
    if (VideoPlayer_GetStatus() == 3) return SetDrawResult(result, error, s_video.surface);
    if (VideoPlayer_IsClosed() != 0) {
        // The surface goes at the first draw that finds the player closed, which makes this the
        // place where video_close takes effect on it.
        FreeVideoSurface();
        return SetDrawResult(result, error, -1);
    }
    EnsureVideoSurface();
    // Fetched after EnsureVideoSurface, which may have replaced the buffer; a pointer taken
    // earlier could point into freed memory.
    auto* pixels = reinterpret_cast<uint32_t*>(Buffer_Get(s_video.buffer)->m_pAlignedData);
    const int32_t read = VideoPlayer_ReadFrame(pixels, s_video.width, s_video.height);
    // A read of 0 reports -1 without a surface, though the surface itself is kept. A read of 1
    // means new pixels to copy, and other values return the surface with the picture it already
    // had.
    if (read == 0) return SetDrawResult(result, -1, -1);
    if (read == 1) CopyBufferToSurface();
    SetDrawResult(result, error, s_video.surface);
}

bool IsFile(const std::string& path)
{
    // A directory or an empty path does not count as a file. stat follows symbolic links, so a
    // link to a regular file does.
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    // The bundle is tried before the save area, the reverse of the order in GameFileUrl. A name
    // found in neither goes to the player unchanged, which lets something other than a game file
    // be opened.
    std::string path = LoadSave_BundlePath(name);
    if (!IsFile(path)) path = LoadSave_SavePath(name);
    if (!IsFile(path)) {
        g_OutputConsole.Output("Unable to find file in bundle or save area, passing to video open as-is (%s)\n", name);
        path = name;
    }
    VideoPlayer_Open(path.c_str());
    Value_AssignReal(&result, 0);
}

// The answer is 0 whatever the player did, so scripts learn the outcome from video_get_status or
// video_draw.
template <void (*Action)()> void F_VideoAction(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Action();
    Value_AssignReal(&result, 0);
}

template <void (*Setter)(double)> void F_VideoSet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Setter(Arg_GetReal(args, 0));
    Value_AssignReal(&result, 0);
}

// T is the getter's exact return type, since a function pointer argument is not converted from
// int32_t to double; the value is converted after the call.
template <typename T, T (*Getter)()> void F_VideoGet(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Value_AssignReal(&result, double(Getter()));
}

// In the order of the platform list; the base64, digest and cloud rows sit
// between the two tables.
const BuiltinRow kPlatformBuiltins[] = {
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_surface_is_draw_enabled", F_ApplicationSurfaceIsDrawEnabled, 0},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"qnl_release_mode", F_ReleaseMode, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow<true>, 1},
    {"virtual_key_hide", F_VirtualKeyShow<false>, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<Input_TransformX>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<Input_TransformY>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<IO_GetDeviceRawX>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<IO_GetDeviceRawY>, 1},
    {"device_mouse_check_button", F_DeviceMouseCheck<IO_MouseButtonDown>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<IO_MouseButtonPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<IO_MouseButtonReleased>, 2},
    {"device_mouse_x", F_DeviceMousePosition<IO_GetMouseRoomX>, 1},
    {"device_mouse_y", F_DeviceMousePosition<IO_GetMouseRoomY>, 1},
    // Nothing sets the tilt or the on-screen keypad on this platform.
    {"device_get_tilt_x", F_Fixed<0>, 0},
    {"device_get_tilt_y", F_Fixed<0>, 0},
    {"device_get_tilt_z", F_Fixed<0>, 0},
    {"device_is_keypad_open", F_Fixed<0>, 0},
    {"Zebbo_IsKeypadOpen", F_Fixed<0>, 0},
    {"display_get_dpi_x", F_HostReal<Display_GetDpiX>, 0},
    {"display_get_dpi_y", F_HostReal<Display_GetDpiY>, 0},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_request_permission", F_Fixed<0>, 1},
    {"os_check_permission", F_Fixed<0>, 1},
    {"os_lock_orientation", F_Fixed<0>, 1},
    {"os_set_orientation_lock", F_OsSetOrientationLock, 2},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"shop_leave_rating", F_ShopLeaveRating, 4},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenWithOptions<kUrlOpenExt>, 2},
    {"url_open_full", F_UrlOpenWithOptions<kUrlOpenFull>, 3},
};

// Kept apart from the first table so that Platform_AddTextFunctions can register its rows in
// between.
const BuiltinRow kPlatformBuiltinsAfterText[] = {
    {"extension_stubfunc_string", F_ExtensionStubfuncString, 0},
    {"debug_input_record", F_DebugInputRecord, 1},
    {"debug_input_save", F_DebugInputSave, 1},
    {"debug_input_playback", F_DebugInputPlayback, 1},
    {"video_open", F_VideoOpen, 1},
    {"video_close", F_VideoAction<VideoPlayer_RequestClose>, 0},
    {"video_draw", F_VideoDraw, 0},
    {"video_pause", F_VideoAction<VideoPlayer_Pause>, 0},
    {"video_resume", F_VideoAction<VideoPlayer_Resume>, 0},
    {"video_enable_loop", F_VideoSet<VideoPlayer_SetLoop>, 1},
    {"video_is_looping", F_VideoGet<int32_t, VideoPlayer_IsLooping>, 0},
    {"video_seek_to", F_VideoSet<VideoPlayer_SeekTo>, 1},
    {"video_set_volume", F_VideoSet<VideoPlayer_SetVolume>, 1},
    {"video_get_volume", F_VideoGet<double, VideoPlayer_GetVolume>, 0},
    {"video_get_duration", F_VideoGet<double, VideoPlayer_GetDuration>, 0},
    {"video_get_position", F_VideoGet<double, VideoPlayer_GetPosition>, 0},
    {"video_get_status", F_VideoGet<int32_t, VideoPlayer_GetStatus>, 0},
    {"video_get_format", F_VideoGet<int32_t, VideoPlayer_GetFormat>, 0},
};

} // namespace

// The calls run in list order: first table, text rows, second table, fixed values, internals.
// Moving one shifts its names within the list.
void Platform_InitFunctions()
{
    Function_AddRows(kPlatformBuiltins);
    Platform_AddTextFunctions();
    Function_AddRows(kPlatformBuiltinsAfterText);
    Platform_AddFixedValueFunctions();
    Function_AddInternals();
}

void Platform_FreeVideo()
{
    // The surface and buffer are released while the player still exists. This is harmless when no
    // video was drawn, because the handles are then -1.
    FreeVideoSurface();
    VideoPlayer_Free();
}
