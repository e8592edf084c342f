#include "code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Main.h"
#include "debug/Debug_Main.h"
#include "io/IO_Main.h"
#include "object/Object_EventNames.h"
#include "object/Object_Main.h"
#include "object/TimeLine_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "shader/Shader_Main.h"

bool g_ErrorReportActive = false;
bool g_ErrorPending = false;
bool g_ErrorQuitting = false;
bool g_ErrorOccurred = false;
bool g_ErrorsAlwaysFatal = false;
int32_t g_EventActionIndex = 0;

namespace {

constexpr size_t kErrorTextSize = 1024;
constexpr size_t kHeaderSize = 32768;
constexpr uint32_t kErrStreamCapacity = 102400;
constexpr size_t kErrStreamScratch = 16384;
constexpr int32_t kEventRoomCreation = -2;
constexpr int32_t kEventShaderCompile = -1;
constexpr int32_t kEventTimeLineMoment = 100000;
constexpr const char* kDialogRule = "___________________________________________";

char* s_lastErrorText = nullptr;

// Header and message by the kind of code that ran (g_EventType).
void BuildHeader(char* out, const char* text, int32_t actionNumber)
{
    if (text == nullptr) text = "";
    std::memset(out, 0, kHeaderSize);
    switch (g_EventType) {
    case kEventRoomCreation:
        std::snprintf(out, kHeaderSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "", Room_GetName(g_RoomIndex), text);
        break;
    case kEventShaderCompile: {
        const char* prefix = g_ShaderCompileContext.pixelStage ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        const char* name = g_ShaderCompileContext.shaderName;
        std::snprintf(out, kHeaderSize, "%s%s\n\n\n%s\n", prefix, name != nullptr ? name : "", text);
        break;
    }
    case kEventTimeLineMoment:
        std::snprintf(out, kHeaderSize, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "", actionNumber, g_EventNumber,
                      TimeLine_GetName(g_EventObject), text);
        break;
    default: {
        const char* object = Object_GetName(g_EventObject);
        std::snprintf(out, kHeaderSize, "%sERROR in action number %d\nof %s for object %s:\n%s", "", actionNumber,
                      EventName_Get(g_EventType, g_EventNumber), object != nullptr ? object : "", text);
        break;
    }
    }
}

// One text per stack frame, innermost first.
std::vector<std::string> StackFrameTexts()
{
    std::vector<std::string> texts;
    for (const StackTraceFrame* frame = *g_StackTraceHeadAddress; frame != nullptr; frame = frame->next) {
        const char* name = frame->functionName != nullptr ? frame->functionName : "";
        if (frame->line < 0) {
            texts.emplace_back(name);
        } else {
            char line[kErrorTextSize];
            std::snprintf(line, sizeof line, "%s (line %d)", name, frame->line);
            texts.emplace_back(line);
        }
    }
    return texts;
}

void SetLastErrorText(const char* text)
{
    MEM_FREE(s_lastErrorText);
    s_lastErrorText = MemoryManager_StrDup(text);
}

// The text as the dialog's edit box wants it: every line ended by "\r\n",
// tabs widened to seven blanks, under a rule; cut at the buffer's size.
std::string FormatForDialog(const char* text)
{
    const size_t size = 2 * std::strlen(text) + 256;
    std::string out = std::string("\r\n") + kDialogRule + "\r\n";
    auto append = [&](const char* piece, size_t n) {
        const size_t room = size - 1 > out.size() ? size - 1 - out.size() : 0;
        out.append(piece, n < room ? n : room);
    };
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' || *p == '\r') {
            if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) ++p;
            append("\r\n", 2);
        } else if (*p == '\t') {
            append("       ", 7);
        } else {
            append(p, 1);
        }
    }
    return out;
}

} // namespace

const char* Error_GetLastText() { return s_lastErrorText; }

void RaiseScriptError(const char* format, ...)
{
    if (g_ErrorReportActive) {
        g_ErrorPending = true;
        return;
    }
    char text[kErrorTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!g_ErrorReportActive) Error_Report(text, true, false);
}

void Error_Report(const char* text, bool fatal, bool noThrow)
{
    const int32_t actionNumber = g_EventActionIndex + 1;
    const std::vector<std::string> frames = StackFrameTexts();
    (void)frames;
    (void)noThrow;

    std::vector<char> header(kHeaderSize);
    BuildHeader(header.data(), text, actionNumber);
    TErrStreamConsole report;
    report.Output("%s\n", header.data());

    Error_Fatal(report.GetText(), fatal);
}

void Error_Fatal(const char* text, bool fatal)
{
    if (g_ErrorQuitting) return;
    if (g_ErrorsAlwaysFatal) fatal = true;
    if (!g_Headless && !g_NoErrors) {
        if (fatal) Error_ShowDialog(text, false);
        else fatal = Error_ShowDialog(text, true);
    }
    IO_ClearInput();
    SetLastErrorText(text);
    if (!g_ErrorReportActive) g_OutputConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) {
        g_ErrorQuitting = true;
        g_NewRoom = kNewRoomQuit;
        Window_PostQuit();
    }
}

bool Error_ShowDialog(const char* text, bool canIgnore)
{
    const std::string shown = FormatForDialog(text != nullptr ? text : "");
    // The debugger link, when connected, takes the text instead of a dialog;
    // it is never started, so the dialog always shows.
    if (Debug_IsConnected()) return false;
    g_ErrorForm.message = shown.c_str();
    g_ErrorForm.allowIgnore = canIgnore;
    const bool abort = ErrorDialog_Show(g_ErrorForm) == 1;
    g_ErrorForm.message = nullptr;
    return abort;
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kErrStreamCapacity), m_length(0), m_text(static_cast<char*>(MEM_ALLOC(kErrStreamCapacity)))
{
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_text); }

int TErrStreamConsole::Output(const char* format, ...)
{
    char scratch[kErrStreamScratch];
    va_list args;
    va_start(args, format);
    std::vsnprintf(scratch, sizeof scratch, format != nullptr ? format : "\n", args);
    va_end(args);
    const uint32_t n = static_cast<uint32_t>(std::strlen(scratch));
    if (m_length + n + 2 >= m_capacity) {
        m_capacity += n + 1024;
        m_text = static_cast<char*>(MEM_REALLOC(m_text, m_capacity));
    }
    const uint32_t start = m_length;
    std::memcpy(m_text + m_length, scratch, n + 1);
    m_length += n;
    return static_cast<int>(start);
}
