#include "code/Code_Error.h"

#include <json-c/json.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Exception.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/GC.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Exec.h"
#include "debug/Debug_Main.h"
#include "io/IO_Main.h"
#include "object/Object_EventNames.h"
#include "object/Object_Main.h"
#include "object/TimeLine_Main.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"
#include "shader/Shader_Main.h"
#include "support/Support_Json.h"

RValue g_UnhandledExceptionHandler = {{0}, 0, VALUE_UNDEFINED};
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

// Where the running bytecode stands in its source, when its code object
// carries debug information.
struct SourcePlace {
    bool known = false;
    int32_t line = 0;
    std::string name;     // the "#line" name, else the code name
    std::string lineText; // the source line itself
};

SourcePlace PlaceOf(const VMContext* context)
{
    SourcePlace place;
    if (context == nullptr || VM_DebugTable(context) == nullptr) return place;
    const VMDebugEntry* entry = VMDebug_FindInfo(VM_DebugTable(context), context->currentInstruction);
    char* lineName = nullptr;
    place.known = true;
    place.line = VMDebug_FindLine(entry, VM_SourceText(context), &lineName);
    place.name = lineName != nullptr ? lineName : VM_CodeName(context);
    MEM_FREE(lineName);
    place.lineText = VMDebug_GetSourceLine(entry, VM_SourceText(context));
    return place;
}

// Object event code is named after its action: "qnl_Object..._<action>".
int32_t ActionNumberOf(const SourcePlace& place, int32_t actionNumber)
{
    if (!place.known || place.name.compare(0, 10, "qnl_Object") != 0) return actionNumber;
    const size_t digits = place.name.find_last_not_of("0123456789") + 1;
    return digits < place.name.size() ? std::atoi(place.name.c_str() + digits) : actionNumber;
}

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

// The dialog's text on standard error, with the line ends a terminal wants,
// before any box opens: read even when no one answers the box, and in runs
// that show none.
void WriteToErrorStream(const std::string& shown)
{
    std::string lines;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != '\r' || i + 1 >= shown.size() || shown[i + 1] != '\n') lines += shown[i];
    if (lines.empty() || lines.back() != '\n') lines += '\n';
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
}

bool IsMethodValue(const RValue& v)
{
    return Value_Kind(&v) == VALUE_OBJECT && v.obj != nullptr && v.obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool IsNumberLike(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

int32_t FunctionIdOf(const RValue& v) { return Value_ToInt32(&v); }

constexpr const char* kExceptionMembers[] = {"message", "longMessage", "script", "line", "stacktrace"};

bool IsExceptionStruct(const RValue& v)
{
    return Value_Kind(&v) == VALUE_OBJECT && v.obj != nullptr && v.obj->m_class != nullptr && std::strcmp(v.obj->m_class, "ZBQNLException") == 0;
}

// The exception struct's members in the order they were set; each value,
// and every other thrown value, as json_stringify writes it.
json_object* ToJson(const RValue& v)
{
    if (!IsExceptionStruct(v)) return Json_EncodeValue(nullptr, &v);
    json_object* json = json_object_new_object();
    for (const char* name : kExceptionMembers)
        if (RValue* member = v.obj->FindMember(name)) json_object_object_add(json, name, Json_EncodeValue(name, member));
    return json;
}

std::string ValueToJson(const RValue& v)
{
    json_object* json = ToJson(v);
    std::string text = json != nullptr ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_PRETTY) : "null";
    json_object_put(json);
    return text;
}

// The report of an uncaught exception struct: its long message between two
// rules of '#', then its stack lines.
std::string ExceptionReport(ZBObjectBase* object)
{
    const std::string rule = std::string(92, '#') + "\n";
    std::string text = rule;
    if (RValue* longMessage = object->FindMember("longMessage")) text += Value_GetStringText(longMessage);
    text += rule;
    RValue* stack = object->FindMember("stacktrace");
    for (int32_t i = 0; stack != nullptr && Value_Kind(stack) == VALUE_ARRAY && i < stack->arr->length; ++i)
        text += std::string(Value_GetStringText(&stack->arr->items[i])) + "\n";
    return text;
}

// The JS-style text of a value; empty when it has none.
std::string ValueToText(const RValue& v)
{
    RValue text;
    Value_InitUnset(&text);
    std::string out;
    if (JS_ToString(&text, &v) == JS_STATUS_DONE && Value_Kind(&text) == VALUE_STRING) out = Value_GetStringText(&text);
    Value_Free(&text);
    return out;
}

} // namespace

const char* Error_GetLastText() { return s_lastErrorText; }

void Error_SetLastText(const char* text)
{
    MEM_FREE(s_lastErrorText);
    s_lastErrorText = text != nullptr ? MemoryManager_StrDup(text) : nullptr;
}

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
    const VMContext* interpreted = g_VMContext;
    const SourcePlace place = PlaceOf(interpreted);
    const int32_t actionNumber = ActionNumberOf(place, g_EventActionIndex + 1);
    const StackTraceFrame* innermost = *g_StackTraceHeadAddress;
    // Bytecode pushes no stack-trace frames: the running code names the script.
    const char* script = "unknown";
    if (innermost != nullptr && innermost->functionName != nullptr) script = innermost->functionName;
    else if (place.known) script = place.name.c_str();
    else if (interpreted != nullptr) script = VM_CodeName(interpreted);

    std::vector<char> header(kHeaderSize);
    BuildHeader(header.data(), text, actionNumber);
    TErrStreamConsole report;
    report.Output("%s\n", header.data());
    if (place.known) report.Output(" at %s (line %d) - %s\n", script, place.line, place.lineText.c_str());
    else if (interpreted != nullptr) report.Output("at %s\n", VM_CodeName(interpreted));

    if (!noThrow && Variable_NamesExist() && Main_IsMainThread()) {
        const std::vector<std::string> frames = StackFrameTexts();
        std::vector<const char*> frameTexts;
        for (const std::string& frame : frames) frameTexts.push_back(frame.c_str());
        RValue exception;
        // Compiled code carries no source line: the line reads 0.
        Exception_Create(&exception, text != nullptr ? text : "", report.GetText(), script, place.known ? place.line : 0, frameTexts.data(),
                         static_cast<int32_t>(frameTexts.size()));
        throw ZBQNLException(exception);
    }
    Error_Fatal(report.GetText(), fatal);
}

namespace {

ErrorFatalQuit s_fatalQuit = nullptr;
// Set while an uncaught exception is handled by a program that installed a
// shutdown: that shutdown stops the sound layer in its own order, after the
// game's end still played its events with it.
bool s_quitLeftToShutdown = false;

// The program's shutdown of what runs beside the main thread (the sound
// layer mixes on its own thread), once, whichever fatal path comes first.
void QuitForFatalError()
{
    if (g_ErrorQuitting) return;
    g_ErrorQuitting = true;
    g_NewRoom = kNewRoomQuit;
    if (s_fatalQuit != nullptr && !s_quitLeftToShutdown) s_fatalQuit();
}

} // namespace

void Error_SetFatalQuit(ErrorFatalQuit quit) { s_fatalQuit = quit; }

void Error_Fatal(const char* text, bool fatal)
{
    if (g_ErrorQuitting) return;
    if (g_ErrorsAlwaysFatal) fatal = true;
    WriteToErrorStream(FormatForDialog(text != nullptr ? text : ""));
    if (!g_Headless && !g_NoErrors) {
        if (fatal) Error_ShowDialog(text, false);
        else fatal = Error_ShowDialog(text, true);
    }
    IO_ClearInput();
    SetLastErrorText(text);
    if (!g_ErrorReportActive) g_OutputConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) QuitForFatalError();
}

bool Error_ShowDialog(const char* text, bool canIgnore)
{
    const std::string shown = FormatForDialog(text != nullptr ? text : "");
    // The debugger, when connected, takes the text and the game stops for it
    // instead of a dialog; as when the box is not confirmed, nothing aborts.
    if (Debug_IsConnected()) {
        Debug_PauseForError(shown.c_str());
        return false;
    }
    g_ErrorForm.message = shown.c_str();
    g_ErrorForm.allowIgnore = canIgnore;
    const bool abort = ErrorDialog_Show(g_ErrorForm) == 1;
    g_ErrorForm.message = nullptr;
    return abort;
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kErrStreamCapacity), m_length(0),
      // Uncleared: every report makes one, and only the text written is read.
      m_text(static_cast<char*>(MemoryManager_Alloc(kErrStreamCapacity, __FILE__, __LINE__, false)))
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

namespace {

// The game's handler of uncaught exceptions, given the exception value: its
// result is the exit code.
int32_t RunUnhandledExceptionHandler(const RValue& value)
{
    g_ExceptionPending = false;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    RValue held[2]; // the result, then the argument
    Value_InitReal(&held[0], 1);
    Value_CopyConstruct(&held[1], &value);
    const CValueRelease release(held, 2);
    RValue* argv[] = {&held[1]};
    Method_CallValue(global, global, held[0], 1, g_UnhandledExceptionHandler, argv);
    g_ErrorReportActive = true;
    return Value_ToInt32(&held[0]);
}

// An uncaught exception that no handler takes: its report.
void ReportUncaught(const RValue& value)
{
    if (g_JsonErrors) {
        std::fprintf(stderr, "FATAL ERROR:\n%s\n", ValueToJson(value).c_str());
        return;
    }
    const std::string text = IsExceptionStruct(value) ? ExceptionReport(value.obj) : ValueToText(value) + "\n";
    Error_Fatal(text.c_str(), true);
}

UncaughtShutdown s_uncaughtShutdown = nullptr;
bool s_shuttingDown = false;

// True when the shutdown ran to its end.
bool ShutDownAfterUncaught()
{
    s_shuttingDown = true;
    try {
        s_uncaughtShutdown();
        return true;
    } catch (const ZBQNLException&) {
        // What the shutdown raised past its own steps ends it early; the
        // process still ends with the code already set.
        return false;
    }
}

} // namespace

void Exception_SetShutdown(UncaughtShutdown shutdown) { s_uncaughtShutdown = shutdown; }

void Exception_HandleUncaught(const RValue& value)
{
    // Raised by the shutdown below: the error was already reported and the
    // code chosen, so the exception only goes back to the shutdown's steps.
    if (s_shuttingDown) throw ZBQNLException(value);
    s_quitLeftToShutdown = s_uncaughtShutdown != nullptr;
    int32_t exitCode = 1;
    if (!Value_IsFunction(&g_UnhandledExceptionHandler)) {
        ReportUncaught(value);
    } else {
        try {
            exitCode = RunUnhandledExceptionHandler(value);
        } catch (const ZBQNLException& fromHandler) {
            // The handler's own exception has no handler left to go to.
            ReportUncaught(fromHandler.Value());
        }
    }
    g_ExitCode = exitCode;
    QuitForFatalError();
    // Whatever the report's form, the threads beside the main one stop
    // before the exit frees what they read: by the shutdown, else here.
    const bool shutDown = s_quitLeftToShutdown && ShutDownAfterUncaught();
    if (!shutDown && s_fatalQuit != nullptr) s_fatalQuit();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(g_ExitCode);
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    RValue handler = {{0}, 0, VALUE_UNDEFINED};
    if (argc > 0) handler = args[0];
    const uint32_t kind = Value_Kind(&handler);
    if (IsNumberLike(kind)) {
        if (!Value_IsFunction(&handler)) {
            RaiseScriptError("attempting to call invalid function with script index %d", FunctionIdOf(handler));
            return;
        }
        Method_MakeFromId(&handler, Value_ToInt32(&handler), self, other);
    }
    if (kind != VALUE_UNDEFINED && !Value_IsFunction(&handler)) {
        RaiseScriptError("argument needs to be callable");
        return;
    }
    if (IsMethodValue(g_UnhandledExceptionHandler)) GC_ReleaseObject(g_UnhandledExceptionHandler.obj);
    if (IsMethodValue(handler)) GC_AddToRootContainer(handler.obj);
    // The previous handler's share moves into the result.
    Value_Free(&result);
    result = g_UnhandledExceptionHandler;
    Value_CopyConstruct(&g_UnhandledExceptionHandler, &handler);
}

void Exception_Create(RValue* out, const char* message, const char* longMessage, const char* script, int32_t line,
                      const char* const* frames, int32_t count)
{
    ZBObjectBase* prototype = ObjectBase_Allocate(1, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_PROTOTYPE);
    prototype->m_class = "[[ZBQNLException]]";
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    Object_SetDefaultCallbacks(prototype);
    prototype->SetMemberObject("toString", JS_CreateFunctionObject(Struct_ToStringNative, 0, false),
                               VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);

    ZBObjectBase* exception = ObjectBase_Allocate(8, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue value;
    Value_InitObject(&value, exception);
    Struct_MakePlain(&value);
    exception->m_class = "ZBQNLException";
    exception->m_prototype = prototype;
    GC_WriteBarrier(exception, prototype);

    exception->SetMemberString("message", message, VALUE_FLAGS_ALL);
    exception->SetMemberString("longMessage", longMessage, VALUE_FLAGS_ALL);
    exception->SetMemberString("script", script, VALUE_FLAGS_ALL);
    exception->SetMemberReal("line", line, VALUE_FLAGS_ALL);

    // Filled from the last index down, so the array is sized once.
    auto* holder = new GCArrayThing();
    RefArray* frameArray = holder->m_array;
    frameArray->holder = holder;
    frameArray->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(count > 0 ? count : 1)));
    frameArray->length = frameArray->capacity = count;
    for (int32_t i = count - 1; i >= 0; --i) Value_InitStringCopy(&frameArray->items[i], frames[i]);
    RValue stack;
    stack.arr = frameArray;
    stack.flags = 0;
    stack.kind = VALUE_ARRAY;
    exception->SetMemberValue("stacktrace", &stack, VALUE_FLAGS_ALL);

    *out = value;
}

void Error_FailLoad(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_Fatal(text, true);
    g_ExitCode = 1;
}
