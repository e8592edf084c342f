// The global group: arguments, the running room and its views, score, lives
// and health, input, clocks, the event being run, directories and constants;
// and the five instance-group variables that read no instance state.
#include <cmath>
#include <cstring>
#include <string>

#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "debug/DebugOverlay.h"
#include "debug/Debug_Main.h"
#include "font/Font_Main.h"
#include "base/DateClock.h"
#include "graphics/Graphics_StaticState.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "platform/RunState.h"
#include "io/Paths.h"
#include "support/Support_FileM.h"
#include "form/Form_Data.h"
#include "sequence/Sequence_Main.h"
#include "sound/Audio_Bus.h"
#include "variable/Variable_BuiltIn_Accessors.h"

// These initial values serve until Game_ResetVariables runs, and match it except for the health
// caption, which is null here and "Health: " after a reset. A changed default has to be changed in
// both places.
int32_t g_Score = 0;
// Starting below zero means that a first assignment of 0 is not a fall from a positive count, so
// SV_Lives runs no event for it.
int32_t g_Lives = -1;
// A double, so fractions of health are kept, while the setters of score and lives round to an
// integer.
double g_Health = 100;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
bool g_ShowScoreAssigned = false;
// Each caption pointer that is not null holds one reference to its record. Change it through
// ReplaceShared: a plain assignment would leak the old record and take no share in the new one.
RefString* g_CaptionScore = nullptr;
RefString* g_CaptionLives = nullptr;
RefString* g_CaptionHealth = nullptr;
int32_t g_CursorSprite = -1;
int32_t g_TransitionKind = 0;

namespace {

// Other events of the engine.
constexpr int32_t kEventOther = 7;
// This number and the next are events within kEventOther; SV_Lives and SV_Health pass them to
// StoreCrossingZero.
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;

// One slot for each of argument0 to argument15. It bounds the index of a write through argument;
// whether the slot exists in the current call is a second test, made in SetArgumentN.
constexpr int32_t kArgumentSlots = 16;
constexpr int32_t kWorkingDirectoryRule = 73;

// Null means no path has been taken yet; an empty string means one was taken but had no usable
// directory. That difference makes the first call to Variable_BuiltIn_SetWorkingDirectory final.
char* s_workingDirectory = nullptr;

// ---- shared records -------------------------------------------------------------

RefString* SharedRecordOf(const RValue* value) { return Value_Kind(value) == VALUE_STRING ? value->str : nullptr; }

// Takes a new reference for the slot while the caller keeps its own. A null record empties the
// slot.
void ReplaceShared(RefString** slot, RefString* record)
{
    // Retain before release: if the slot already holds this record as its only owner, releasing
    // first would destroy what is about to be stored.
    if (record != nullptr) ++record->refCount;
    if (*slot != nullptr) RefString_Release(*slot);
    *slot = record;
}

// The record's first reference passes to the caller, because the local value is left without a
// Value_Free. The caller must balance it with RefString_Release, as Game_ResetVariables does.
RefString* NewRecord(const char* text)
{
    RValue value;
    Value_InitStringCopy(&value, text);
    return value.str;
}

// A shared text as a string value; an empty string without one.
bool ResultShared(RValue* out, RefString* record)
{
    // A caption that was never set has no record. With a record, no text is copied below: the
    // value points at the shared one, and the raised count pays for the release that comes when
    // the value is freed.
    if (record == nullptr) return Variable_ResultString(out, "");
    Value_Free(out);
    out->str = record;
    ++record->refCount;
    out->flags = 0;
    out->kind = VALUE_STRING;
    return true;
}

// Only a string changes a caption: other values keep the old one.
bool SetShared(RefString** slot, const RValue* value)
{
    // Assigning a number is no error: the answer is still true and the slot keeps its record.
    if (Value_Kind(value) == VALUE_STRING) ReplaceShared(slot, SharedRecordOf(value));
    return true;
}

// A directory ends with a separator: "/" is appended to a text that ends in
// neither "/" nor "\". The empty text stays empty (it means the current
// folder; a lone separator would name the file system's root).
bool ResultDirectory(RValue* out, const char* path)
{
    // A null path counts as empty. "saves" becomes "saves/", while "saves/" and "saves\" come back
    // unchanged.
    std::string text = path != nullptr ? path : "";
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    return Variable_ResultString(out, text.c_str());
}

// payload carries the raw 64 bits and kind says how to read them, so one writer serves pointers,
// integers and the bit patterns of reals.
bool ResultConstant(RValue* out, uint64_t payload, uint32_t kind)
{
    Value_Free(out);
    out->payload = payload;
    out->flags = 0;
    out->kind = kind;
    return true;
}

// ---- arguments ---------------------------------------------------------------------

// An index taken as unsigned above the last slot writes the first.
int32_t ArgumentSlot(int32_t arrayIndex) { return uint32_t(arrayIndex) < uint32_t(kArgumentSlots) ? arrayIndex : 0; }

// A missing argument reads as undefined without an error, in contrast to argument[n]: in a call
// with two arguments, argument2 is undefined but argument[2] raises. arrayIndex is handed to
// Array_GetElement for arguments that hold arrays.
bool GetArgumentN(int32_t n, int32_t arrayIndex, RValue* out)
{
    // Written first so that out is valid even when the argument is missing and Array_GetElement is
    // not reached.
    Variable_ResultUndefined(out);
    if (g_CurrentArgCount > n) Array_GetElement(out, &g_CurrentArgs[n], nullptr, arrayIndex, false, false);
    return true;
}

// The call's argument array holds only argument_count values: a write past
// them has nowhere to go and is dropped.
bool SetArgumentN(int32_t n, int32_t arrayIndex, const RValue* value)
{
    // n comes from a fixed name or from ArgumentSlot and is therefore 0 to 15, so only the upper
    // bound needs a test.
    if (n < g_CurrentArgCount) Array_SetElement(&g_CurrentArgs[n], value, nullptr, arrayIndex);
    return true;
}

// ---- the running room and its views ---------------------------------------------------

bool ResultRoomInt(RValue* out, int32_t CRoom::*field)
{
    // -1 stands for no running room, the same answer GetView gives.
    return Variable_ResultReal(out, g_RunRoom != nullptr ? double(g_RunRoom->*field) : -1.0);
}

bool SetRoomInt(int32_t CRoom::*field, const RValue* value)
{
    // The conversion sits inside the test, so without a room the value is not looked at, and one
    // that can't become a number raises nothing.
    if (g_RunRoom != nullptr) g_RunRoom->*field = Variable_Rounded(value);
    return true;
}

// Views 0..7; any other index (ARRAY_INDEX_NONE too) is view 0. Null
// without a running room.
CView* ViewOf(int32_t arrayIndex)
{
    if (g_RunRoom == nullptr) return nullptr;
    // The unsigned comparison catches negative indices too: -1 becomes 4294967295, fails the test
    // and picks view 0, so it can't reach before the start of the array.
    return &g_RunRoom->m_views[uint32_t(arrayIndex) < uint32_t(ROOM_VIEW_COUNT) ? arrayIndex : 0];
}

// A view field's write conversion: float(v) for the float fields, rounded(v)
// for the integer ones.
void StoreConverted(float* field, const RValue* value) { *field = Variable_Float(value); }
void StoreConverted(int32_t* field, const RValue* value) { *field = Variable_Rounded(value); }

// T is deduced from the member pointer and the field is widened to double, so scripts see floats
// and integers alike as reals. The -1 for no room can't be told apart from a field that really
// holds -1.
template <typename T> bool GetView(int32_t arrayIndex, T CView::*field, RValue* out)
{
    const CView* view = ViewOf(arrayIndex);
    return Variable_ResultReal(out, view != nullptr ? double(view->*field) : -1.0);
}

// Still answers true without a running room: the write is dropped without converting the value or
// raising an error.
template <typename T> bool SetView(int32_t arrayIndex, T CView::*field, const RValue* value)
{
    CView* view = ViewOf(arrayIndex);
    if (view != nullptr) StoreConverted(&(view->*field), value);
    return true;
}

// ---- lives and health ---------------------------------------------------------------------

// The event runs after the store, so its code reads the new value.
template <typename T> void StoreCrossingZero(T* slot, T value, int32_t eventNumber)
{
    // Kept aside because the test needs both sides of the change. Only a move from above zero to
    // zero or below runs the event: 1 to 0 and 3 to -2 do, 0 to -1 and -1 to 0 don't.
    const T old = *slot;
    *slot = value;
    // Nothing may be stored after this call: event code can assign the same variable again, and
    // that newer value has to stand.
    if (old > 0 && value <= 0) PerformEvent_All(kEventOther, eventNumber);
}

// Scripts get a plain real, 1.0 or 0.0, not a separate boolean kind.
bool ResultBool(RValue* out, bool on) { return Variable_ResultReal(out, on ? 1.0 : 0.0); }

// The clock is read anew on every call, so two date variables read one after the other can fall on
// either side of a change of minute or day. offset turns the counting of std::tm into the one
// scripts see.
bool ResultDate(RValue* out, int std::tm::*field, int offset)
{
    const std::tm now = Date_CurrentTm();
    return Variable_ResultReal(out, double(now.*field + offset));
}

} // namespace

// ---- game start and the working directory ---------------------------------------------------

void Game_ResetVariables()
{
    // These are plain assignments, not calls of the setters, so dropping from a positive number of
    // lives to -1 here runs no event.
    g_Score = 0;
    g_Lives = -1;
    g_Health = 100;
    g_ShowScore = true;
    g_ShowLives = false;
    g_ShowHealth = false;
    g_ShowScoreAssigned = false;
    // Passing null releases the old caption and empties the slot; assigning null directly would
    // leak the reference.
    ReplaceShared(&g_CaptionScore, nullptr);
    ReplaceShared(&g_CaptionLives, nullptr);
    RefString* health = NewRecord("Health: ");
    ReplaceShared(&g_CaptionHealth, health);
    // NewRecord handed over one reference and ReplaceShared added a second for the slot. This
    // gives up the local one, leaving the slot as the only holder.
    RefString_Release(health);
    g_CursorSprite = -1;
    g_CurrentView = 0;
    g_TransitionKind = 0;
}

void Variable_BuiltIn_SetWorkingDirectory(const char* path)
{
    if (s_workingDirectory != nullptr || path == nullptr) return;
    // A forward slash is looked for first, whatever backslashes follow it.
    const char* separator = std::strrchr(path, '/');
    // Backslashes matter only for a path without any forward slash: "a/b\c" is cut to "a/", while
    // "a\b\c" gives "a\b\".
    if (separator == nullptr) separator = std::strrchr(path, '\\');
    if (separator == nullptr || separator == path) {
        // An empty text is stored instead of leaving null, so that a later call finds the
        // directory already set. A separator in first place, as in "/file", ends up here as well,
        // and nothing is logged.
        s_workingDirectory = MemoryManager_StrDup("");
        return;
    }
    // The + 1 keeps the separator: in "dir/file" it stands at offset 3, so four characters are
    // copied and the result is "dir/".
    const std::string directory(path, size_t(separator - path) + 1);
    s_workingDirectory = MemoryManager_StrDup(directory.c_str());
    // The count comes first, then the character; swapped, both would still convert and build 35
    // characters of code 73.
    const std::string rule(kWorkingDirectoryRule, '#');
    g_OutputConsole.Output("%s\n", rule.c_str());
    g_OutputConsole.Output("####!!!!$$$$$$ pwd - %s\n", s_workingDirectory);
    g_OutputConsole.Output("%s\n", rule.c_str());
}

// The text stays owned here, and the pointer is valid until Variable_BuiltIn_FreeWorkingDirectory.
const char* Variable_BuiltIn_GetWorkingDirectory() { return s_workingDirectory; }

void Variable_BuiltIn_FreeWorkingDirectory()
{
    MEM_FREE(s_workingDirectory);
    // Null again, so that a new path is accepted and no reader is handed the freed text.
    s_workingDirectory = nullptr;
}

// ---- constants and arguments ------------------------------------------------------------------

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) { return ResultBool(out, g_ArgumentRelative); }

bool GV_Argument(CInstance*, int32_t arrayIndex, RValue* out)
{
    // Stricter than argument0 to argument15: the index must name an argument the call really
    // passed. With two arguments, 0 and 1 pass and 2 raises.
    if (arrayIndex < 0 || arrayIndex >= g_CurrentArgCount) {
        RaiseScriptError("illegal access of argument, argument is not provided to script");
        return false;
    }
    // Copies the argument whole. An argument that holds an array is not indexed, since arrayIndex
    // has already been used to choose the argument.
    Value_CopyConstruct(out, &g_CurrentArgs[arrayIndex]);
    return true;
}

bool SV_Argument(CInstance*, int32_t arrayIndex, RValue* value)
{
    // Writes give way where reads raise: an index outside 0 to 15 lands in slot 0, and one inside
    // that range but past the passed arguments is dropped by SetArgumentN. With two arguments,
    // argument[20] writes argument0 and argument[5] does nothing. ARRAY_INDEX_NONE is passed
    // because the index has already chosen the argument.
    return SetArgumentN(ArgumentSlot(arrayIndex), ARRAY_INDEX_NONE, value);
}

// In this family the number in the name fixes the argument and i goes on as the element index, so
// argument0[3] asks for element 3 of an array passed first.
bool GV_Argument0(CInstance*, int32_t i, RValue* out) { return GetArgumentN(0, i, out); }
bool SV_Argument0(CInstance*, int32_t i, RValue* value) { return SetArgumentN(0, i, value); }
bool GV_Argument1(CInstance*, int32_t i, RValue* out) { return GetArgumentN(1, i, out); }
bool SV_Argument1(CInstance*, int32_t i, RValue* value) { return SetArgumentN(1, i, value); }
bool GV_Argument2(CInstance*, int32_t i, RValue* out) { return GetArgumentN(2, i, out); }
bool SV_Argument2(CInstance*, int32_t i, RValue* value) { return SetArgumentN(2, i, value); }
bool GV_Argument3(CInstance*, int32_t i, RValue* out) { return GetArgumentN(3, i, out); }
bool SV_Argument3(CInstance*, int32_t i, RValue* value) { return SetArgumentN(3, i, value); }
bool GV_Argument4(CInstance*, int32_t i, RValue* out) { return GetArgumentN(4, i, out); }
bool SV_Argument4(CInstance*, int32_t i, RValue* value) { return SetArgumentN(4, i, value); }
bool GV_Argument5(CInstance*, int32_t i, RValue* out) { return GetArgumentN(5, i, out); }
bool SV_Argument5(CInstance*, int32_t i, RValue* value) { return SetArgumentN(5, i, value); }
bool GV_Argument6(CInstance*, int32_t i, RValue* out) { return GetArgumentN(6, i, out); }
bool SV_Argument6(CInstance*, int32_t i, RValue* value) { return SetArgumentN(6, i, value); }
bool GV_Argument7(CInstance*, int32_t i, RValue* out) { return GetArgumentN(7, i, out); }
bool SV_Argument7(CInstance*, int32_t i, RValue* value) { return SetArgumentN(7, i, value); }
bool GV_Argument8(CInstance*, int32_t i, RValue* out) { return GetArgumentN(8, i, out); }
bool SV_Argument8(CInstance*, int32_t i, RValue* value) { return SetArgumentN(8, i, value); }
bool GV_Argument9(CInstance*, int32_t i, RValue* out) { return GetArgumentN(9, i, out); }
bool SV_Argument9(CInstance*, int32_t i, RValue* value) { return SetArgumentN(9, i, value); }
bool GV_Argument10(CInstance*, int32_t i, RValue* out) { return GetArgumentN(10, i, out); }
bool SV_Argument10(CInstance*, int32_t i, RValue* value) { return SetArgumentN(10, i, value); }
bool GV_Argument11(CInstance*, int32_t i, RValue* out) { return GetArgumentN(11, i, out); }
bool SV_Argument11(CInstance*, int32_t i, RValue* value) { return SetArgumentN(11, i, value); }
bool GV_Argument12(CInstance*, int32_t i, RValue* out) { return GetArgumentN(12, i, out); }
bool SV_Argument12(CInstance*, int32_t i, RValue* value) { return SetArgumentN(12, i, value); }
bool GV_Argument13(CInstance*, int32_t i, RValue* out) { return GetArgumentN(13, i, out); }
bool SV_Argument13(CInstance*, int32_t i, RValue* value) { return SetArgumentN(13, i, value); }
bool GV_Argument14(CInstance*, int32_t i, RValue* out) { return GetArgumentN(14, i, out); }
bool SV_Argument14(CInstance*, int32_t i, RValue* value) { return SetArgumentN(14, i, value); }
bool GV_Argument15(CInstance*, int32_t i, RValue* out) { return GetArgumentN(15, i, out); }
bool SV_Argument15(CInstance*, int32_t i, RValue* value) { return SetArgumentN(15, i, value); }

// The same count that GV_Argument tests against, so a loop from 0 to argument_count - 1 over
// argument never raises its range error.
bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_CurrentArgCount)); }

// A release build sets bit 0 of the general information's first word.
bool GV_DebugMode(CInstance*, int32_t, RValue* out) { return ResultBool(out, (g_GeneralInfo.debugOff & 1) == 0); }

// All 64 bits are set, which keeps it distinct from pointer_null just below.
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) { return ResultConstant(out, ~uint64_t(0), VALUE_PTR); }
bool GV_PointerNull(CInstance*, int32_t, RValue* out) { return ResultConstant(out, 0, VALUE_PTR); }
bool GV_Undefined(CInstance*, int32_t, RValue* out) { return Variable_ResultUndefined(out); }
// IEEE 754 bits written directly: all exponent bits set with the top fraction bit on is a quiet
// NaN. The same exponent with a zero fraction, in GV_Infinity, is positive infinity.
bool GV_NaN(CInstance*, int32_t, RValue* out) { return ResultConstant(out, 0x7FF8000000000000ull, VALUE_REAL); }
bool GV_Infinity(CInstance*, int32_t, RValue* out) { return ResultConstant(out, 0x7FF0000000000000ull, VALUE_REAL); }

// ---- room -----------------------------------------------------------------------------------------

bool GV_Room(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_ROOM, g_RoomIndex); }

// Asks for the change through Room_SetNextRoom and does not itself write g_RoomIndex, the value
// GV_Room reads.
bool SV_Room(CInstance*, int32_t, RValue* value)
{
    Room_SetNextRoom(Arg_GetInt32(value, 0), g_TransitionKind);
    return true;
}

bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_ROOM, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_ROOM, Room_Last()); }

// Reads 0 after a script has written it, since the setter below puts it back.
bool GV_TransitionKind(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_TransitionKind)); }

// Room transitions are switched off: the kind is taken and dropped again.
bool SV_TransitionKind(CInstance*, int32_t, RValue* value)
{
    // The conversion still runs, so a value that can't become a number raises its error before the
    // message is logged.
    g_TransitionKind = Variable_Rounded(value);
    g_OutputConsole.Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, 0); }
// A setter that does nothing keeps assignment legal, where a null one in the table would raise the
// read-only error.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_InstanceCount(CInstance*, int32_t, RValue* out)
{
    return Variable_ResultReal(out, g_RunRoom != nullptr ? double(g_RunRoom->m_Active.m_count) : -1.0);
}

bool GV_InstanceId(CInstance*, int32_t arrayIndex, RValue* out)
{
    // A null start stands for a miss, so having no room and a negative index both skip the walk
    // and share the fallback below.
    const CInstance* instance = g_RunRoom != nullptr && arrayIndex >= 0 ? g_RunRoom->m_Active.m_first : nullptr;
    // The list is walked from its head, so index n costs n steps and a script loop over all
    // instances costs about half the square of their number. Indices are list positions and shift
    // when the list changes.
    for (int32_t i = 0; instance != nullptr && i < arrayIndex; ++i) instance = instance->m_roomNext;
    // An index past the end runs the pointer to null and gives a reference holding -4 instead of
    // an error.
    return Variable_ResultRef(out, REFTYPE_INSTANCE, instance != nullptr ? instance->i_id : -4);
}

bool GV_RoomWidth(CInstance*, int32_t, RValue* out) { return ResultRoomInt(out, &CRoom::m_width); }
bool SV_RoomWidth(CInstance*, int32_t, RValue* value) { return SetRoomInt(&CRoom::m_width, value); }
bool GV_RoomHeight(CInstance*, int32_t, RValue* out) { return ResultRoomInt(out, &CRoom::m_height); }
bool SV_RoomHeight(CInstance*, int32_t, RValue* value) { return SetRoomInt(&CRoom::m_height, value); }

bool GV_RoomCaption(CInstance*, int32_t, RValue* out)
{
    // A room whose caption pointer is null reads as empty too, since Variable_ResultString
    // replaces null with an empty string.
    return Variable_ResultString(out, g_RunRoom != nullptr ? g_RunRoom->m_caption : "");
}

bool SV_RoomCaption(CInstance*, int32_t, RValue* value)
{
    // A value that is not a string reaches SetCaption as null, unlike the score, lives and health
    // captions, whose setters skip the store.
    if (g_RunRoom != nullptr) g_RunRoom->SetCaption(Value_Kind(value) == VALUE_STRING ? Value_GetStringText(value) : nullptr);
    return true;
}

bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, Timing_GetFPS(&g_GameTiming)); }

// The test rounds; the speed kept is the value as given.
bool SV_RoomSpeed(CInstance*, int32_t, RValue* value)
{
    // 0.5 rounds to 0 and is refused, while 0.6 rounds to 1, passes and is stored as 0.6. NaN and
    // values beyond int32 become INT32_MIN and are refused as well.
    if (Variable_Rounded(value) <= 0) {
        RaiseScriptError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    Timing_SetFPS(&g_GameTiming, Variable_Real(value));
    return true;
}

// Three answers are possible: 1 or 0 for the flag, and -1 when no room is running.
bool GV_RoomPersistent(CInstance*, int32_t, RValue* out)
{
    return Variable_ResultReal(out, g_RunRoom != nullptr ? (g_RunRoom->m_persistent ? 1.0 : 0.0) : -1.0);
}

bool SV_RoomPersistent(CInstance*, int32_t, RValue* value)
{
    if (g_RunRoom != nullptr) g_RunRoom->m_persistent = Variable_AtLeastOne(value);
    return true;
}

// ---- views -------------------------------------------------------------------------------------------

bool GV_ViewEnabled(CInstance*, int32_t, RValue* out)
{
    return Variable_ResultReal(out, g_RunRoom != nullptr ? (g_RunRoom->m_viewsEnabled ? 1.0 : 0.0) : -1.0);
}

bool SV_ViewEnabled(CInstance*, int32_t, RValue* value)
{
    if (g_RunRoom != nullptr) g_RunRoom->m_viewsEnabled = Variable_AtLeastOne(value);
    return true;
}

bool GV_ViewCurrent(CInstance*, int32_t, RValue* out)
{
    // g_CurrentView exists without a room too, but is reported only while one is running.
    return Variable_ResultReal(out, g_RunRoom != nullptr ? double(g_CurrentView) : -1.0);
}

bool GV_ViewVisible(CInstance*, int32_t i, RValue* out)
{
    const CView* view = ViewOf(i);
    return Variable_ResultReal(out, view != nullptr ? (view->visible ? 1.0 : 0.0) : -1.0);
}

// visible has accessors of its own because its write rule is a truth test, not a numeric
// conversion: 0.5 hides the view and 0.51 shows it.
bool SV_ViewVisible(CInstance*, int32_t i, RValue* value)
{
    CView* view = ViewOf(i);
    if (view != nullptr) view->visible = Variable_AtLeastOne(value);
    return true;
}

// The accessors from here to view_object differ only in the field they name. The field's type
// decides the conversion on writing, so changing one in CView from int32_t to float changes what
// scripts can store in it.
bool GV_ViewXview(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::xview, out); }
bool SV_ViewXview(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::xview, value); }
bool GV_ViewYview(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::yview, out); }
bool SV_ViewYview(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::yview, value); }
bool GV_ViewWview(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::wview, out); }
bool SV_ViewWview(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::wview, value); }
bool GV_ViewHview(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::hview, out); }
bool SV_ViewHview(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::hview, value); }
bool GV_ViewXport(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::xport, out); }
bool SV_ViewXport(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::xport, value); }
bool GV_ViewYport(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::yport, out); }
bool SV_ViewYport(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::yport, value); }
bool GV_ViewWport(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::wport, out); }
bool SV_ViewWport(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::wport, value); }
bool GV_ViewHport(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::hport, out); }
bool SV_ViewHport(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::hport, value); }
bool GV_ViewAngle(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::angle, out); }
bool SV_ViewAngle(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::angle, value); }
bool GV_ViewHborder(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::hborder, out); }
bool SV_ViewHborder(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::hborder, value); }
bool GV_ViewVborder(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::vborder, out); }
bool SV_ViewVborder(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::vborder, value); }
bool GV_ViewHspeed(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::hspeed, out); }
bool SV_ViewHspeed(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::hspeed, value); }
bool GV_ViewVspeed(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::vspeed, out); }
bool SV_ViewVspeed(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::vspeed, value); }
bool GV_ViewObject(CInstance*, int32_t i, RValue* out) { return GetView(i, &CView::object, out); }
bool SV_ViewObject(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::object, value); }

// Without a room: the reference to no surface, and writes change nothing.
bool GV_ViewSurfaceId(CInstance*, int32_t i, RValue* out)
{
    const CView* view = ViewOf(i);
    return Variable_ResultRef(out, REFTYPE_SURFACE, view != nullptr ? view->surfaceId : -1);
}

bool SV_ViewSurfaceId(CInstance*, int32_t i, RValue* value)
{
    // Converted before the room is looked at, so the value is checked as a surface reference even
    // when there is no view to store it in.
    const int32_t surface = Arg_GetRefChecked(value, 0, REFTYPE_SURFACE, nullptr, true, false);
    CView* view = ViewOf(i);
    if (view != nullptr) view->surfaceId = surface;
    return true;
}

bool GV_ViewCamera(CInstance*, int32_t i, RValue* out)
{
    const CView* view = ViewOf(i);
    // Falls back to 0, not to the -1 that GetView would give, so GetView can't serve here.
    return Variable_ResultReal(out, view != nullptr ? double(view->cameraId) : 0.0);
}

bool SV_ViewCamera(CInstance*, int32_t i, RValue* value) { return SetView(i, &CView::cameraId, value); }

// ---- input ------------------------------------------------------------------------------------------------

// An instance on a screen-space UI layer reads the mouse in the layer's
// coordinates; everything else reads it in the room.
bool GV_MouseX(CInstance* self, int32_t, RValue* out)
{
    // self may be null or a script object of another kind, and m_Instflags may be read only after
    // Variable_SelfInstance has ruled that out.
    const CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr && (instance->m_Instflags & INSTANCE_UI_LAYER) != 0)
        return Variable_ResultReal(out, double(Input_TransformX(float(IO_GetDeviceRawX(0)), float(IO_GetDeviceRawY(0)))));
    return Variable_ResultReal(out, double(IO_GetMouseRoomX(0)));
}

bool GV_MouseY(CInstance* self, int32_t, RValue* out)
{
    // Has to make the same choice as GV_MouseX; otherwise mouse_x and mouse_y would come from two
    // coordinate spaces.
    const CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr && (instance->m_Instflags & INSTANCE_UI_LAYER) != 0)
        return Variable_ResultReal(out, double(Input_TransformY(float(IO_GetDeviceRawX(0)), float(IO_GetDeviceRawY(0)))));
    return Variable_ResultReal(out, double(IO_GetMouseRoomY(0)));
}

bool GV_MouseButton(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(IO_GetMouseButton(0))); }
bool SV_MouseButton(CInstance*, int32_t, RValue* value)
{
    // The second argument is the device, 0, the same one the getter reads. The rounded number is
    // passed on without a range check here.
    IO_SetMouseButton(Variable_Rounded(value), 0);
    return true;
}
bool GV_MouseLastbutton(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(IO_GetMouseLastButton(0))); }
bool SV_MouseLastbutton(CInstance*, int32_t, RValue* value)
{
    IO_SetMouseLastButton(Variable_Rounded(value), 0);
    return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(IO_GetCurrentKey())); }
bool SV_KeyboardKey(CInstance*, int32_t, RValue* value)
{
    IO_SetCurrentKey(Variable_Rounded(value));
    return true;
}
bool GV_KeyboardLastkey(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(IO_GetLastKey())); }
bool SV_KeyboardLastkey(CInstance*, int32_t, RValue* value)
{
    IO_SetLastKey(Variable_Rounded(value));
    return true;
}

bool GV_KeyboardLastchar(CInstance*, int32_t, RValue* out) { return Variable_ResultString(out, IO_GetLastCharText()); }

// The first character of the text, however many bytes it takes, so that it
// reads back as the same character.
bool SV_KeyboardLastchar(CInstance*, int32_t, RValue* value)
{
    const char* text = Value_Kind(value) == VALUE_STRING ? Value_GetStringText(value) : nullptr;
    // Numbers and empty texts leave the last character as it was. SV_KeyboardString differs: it
    // passes null on for a value that is not a string.
    if (text == nullptr || *text == 0) return true;
    // Decodes one UTF-8 sequence rather than taking one byte: for "é" the bytes C3 A9 give 233,
    // where the first byte alone would give 195.
    IO_SetLastCharCode(int32_t(UTF8_DecodeChar(&text)));
    return true;
}

bool GV_KeyboardString(CInstance*, int32_t, RValue* out) { return Variable_ResultString(out, IO_GetKeyboardString()); }

bool SV_KeyboardString(CInstance*, int32_t, RValue* value)
{
    IO_SetKeyboardString(Value_Kind(value) == VALUE_STRING ? Value_GetStringText(value) : nullptr);
    return true;
}

// ---- score, lives, health and captions ---------------------------------------------------------------------

bool GV_CursorSprite(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_CursorSprite)); }
bool SV_CursorSprite(CInstance*, int32_t, RValue* value)
{
    // The index is not checked against existing sprites, so a number naming none is stored and
    // read back all the same.
    g_CursorSprite = Variable_Rounded(value);
    return true;
}

bool GV_Score(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_Score)); }
bool SV_Score(CInstance*, int32_t, RValue* value)
{
    g_Score = Variable_Rounded(value);
    return true;
}

bool GV_Lives(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_Lives)); }
bool SV_Lives(CInstance*, int32_t, RValue* value)
{
    // Rounding comes before the crossing test: from 1 life, 0.4 becomes 0 and runs the event,
    // while 0.6 becomes 1 and doesn't.
    StoreCrossingZero(&g_Lives, Variable_Rounded(value), kEventNoMoreLives);
    return true;
}

bool GV_Health(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, g_Health); }
bool SV_Health(CInstance*, int32_t, RValue* value)
{
    // Health is not rounded, so going from 1 to 0.4 stays above zero and runs nothing; the event
    // comes when it reaches 0 or less. NaN is stored but fails the comparison, so it runs nothing
    // either.
    StoreCrossingZero(&g_Health, Variable_Real(value), kEventNoMoreHealth);
    return true;
}

bool GV_ShowScore(CInstance*, int32_t, RValue* out) { return ResultBool(out, g_ShowScore); }
bool SV_ShowScore(CInstance*, int32_t, RValue* value)
{
    g_ShowScore = Variable_AtLeastOne(value);
    // Recorded whatever the value, so hiding the score counts as an assignment too. show_lives and
    // show_health have no such mark.
    g_ShowScoreAssigned = true;
    return true;
}
bool GV_ShowLives(CInstance*, int32_t, RValue* out) { return ResultBool(out, g_ShowLives); }
bool SV_ShowLives(CInstance*, int32_t, RValue* value)
{
    g_ShowLives = Variable_AtLeastOne(value);
    return true;
}
bool GV_ShowHealth(CInstance*, int32_t, RValue* out) { return ResultBool(out, g_ShowHealth); }
bool SV_ShowHealth(CInstance*, int32_t, RValue* value)
{
    g_ShowHealth = Variable_AtLeastOne(value);
    return true;
}

// Reading hands out the record the caption itself holds. The raised count keeps the text alive for
// the script even if the caption is replaced afterwards.
bool GV_CaptionScore(CInstance*, int32_t, RValue* out) { return ResultShared(out, g_CaptionScore); }
bool SV_CaptionScore(CInstance*, int32_t, RValue* value) { return SetShared(&g_CaptionScore, value); }
bool GV_CaptionLives(CInstance*, int32_t, RValue* out) { return ResultShared(out, g_CaptionLives); }
bool SV_CaptionLives(CInstance*, int32_t, RValue* value) { return SetShared(&g_CaptionLives, value); }
bool GV_CaptionHealth(CInstance*, int32_t, RValue* out) { return ResultShared(out, g_CaptionHealth); }
bool SV_CaptionHealth(CInstance*, int32_t, RValue* value) { return SetShared(&g_CaptionHealth, value); }

// ---- time and frame --------------------------------------------------------------------------------------------

bool GV_Fps(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_FPS)); }
// Taken from the debug overlay's data and not from g_FPS, so the two rates have separate sources.
bool GV_FpsReal(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_DebugOverlay.fpsReal)); }
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(Timing_GetTime() / 1000)); }
// std::tm counts years from 1900, so a stored 125 reads as 2025.
bool GV_CurrentYear(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_year, 1900); }
// tm_mon runs from 0 to 11, so January's 0 becomes 1.
bool GV_CurrentMonth(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_mon, 1); }
bool GV_CurrentDay(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_mday, 0); }
// No offset is added: Sunday is 0 and Saturday is 6.
bool GV_CurrentWeekday(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_wday, 0); }
bool GV_CurrentHour(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_hour, 0); }
bool GV_CurrentMinute(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_min, 0); }
bool GV_CurrentSecond(CInstance*, int32_t, RValue* out) { return ResultDate(out, &std::tm::tm_sec, 0); }
// Stands in the instance group of the table but ignores self, so it does not depend on which
// instance asks.
bool GV_DeltaTime(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_StepDeltaTime)); }

// ---- events and errors -------------------------------------------------------------------------------------------

bool GV_EventType(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_EventType)); }
bool GV_EventNumber(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_EventNumber)); }
// A typed object reference, unlike the plain reals that event_type, event_number and event_action
// give.
bool GV_EventObject(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_OBJECT, g_EventObject); }
bool GV_EventAction(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_EventActionIndex)); }
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_DS_MAP, g_AsyncLoad); }
bool GV_EventData(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_DS_MAP, g_EventData); }

bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) { return ResultBool(out, g_ErrorOccurred); }
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* value)
{
    // Exactly 0.5 counts as true here, but is false for Variable_AtLeastOne, which rounds it to 0,
    // and for Variable_AboveHalf. NaN is false.
    g_ErrorOccurred = Variable_Real(value) >= 0.5;
    return true;
}

bool GV_ErrorLast(CInstance*, int32_t, RValue* out) { return Variable_ResultString(out, Error_GetLastText()); }

// Only a string replaces the text, as with the captions.
bool SV_ErrorLast(CInstance*, int32_t, RValue* value)
{
    if (Value_Kind(value) == VALUE_STRING) Error_SetLastText(Value_GetStringText(value));
    return true;
}

// ---- game, files and engine ---------------------------------------------------------------------------------------

bool GV_GameId(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_GeneralInfo.gameId)); }
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) { return Variable_ResultString(out, GeneralInfo_GetDisplayName()); }
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) { return Variable_ResultString(out, g_GeneralInfo.gameName); }
bool GV_GameSaveId(CInstance*, int32_t, RValue* out) { return ResultDirectory(out, File_GetSavePrePend()); }
// The stored text already ends in a separator or is empty, so ResultDirectory adds nothing to it.
// Before a path is set, the null pointer reads as an empty string.
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) { return ResultDirectory(out, s_workingDirectory); }

bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out)
{
    char* directory = Support_DirectoryOf(Support_GetExecutablePath(), false);
    ResultDirectory(out, directory);
    // The block from Support_DirectoryOf belongs to this function. It may go only now, after
    // ResultDirectory has made its own copy of the text.
    MEM_FREE(directory);
    return true;
}

bool GV_TempDirectory(CInstance*, int32_t, RValue* out)
{
    const char* directory = File_GetTempDirectory();
    // undefined tells a script that there is no such directory, where working_directory would read
    // as an empty text. The path is passed on as it comes, with no separator added here.
    return directory != nullptr ? Variable_ResultString(out, directory) : Variable_ResultUndefined(out);
}

bool GV_CacheDirectory(CInstance*, int32_t, RValue* out)
{
    const char* directory = File_GetCacheDirectory();
    return directory != nullptr ? Variable_ResultString(out, directory) : Variable_ResultUndefined(out);
}

// This platform's fixed answers: Windows, and no browser.
bool GV_OsType(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, 0); }
bool GV_OsBrowser(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, -1); }
bool GV_OsDevice(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, OS_GetDevice()); }
bool GV_OsVersion(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, OS_GetVersion()); }
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, Browser_GetWidth()); }
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, Browser_GetHeight()); }

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) { return Variable_ResultRef(out, REFTYPE_SURFACE, g_ApplicationSurface); }

bool GV_AudioBusMain(CInstance*, int32_t, RValue* out)
{
    Value_Free(out);
    ZBObjectBase* bus = Audio_GetMainBus();
    if (bus != nullptr)
        Value_InitObject(out, bus);
    else
        out->kind = VALUE_UNDEFINED; // audio off: there is no bus
    // The undefined branch sets only the kind, so the flags are cleared here for both.
    out->flags = 0;
    return true;
}

// An int64 value, not a real.
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out)
{
    // Widening through int64_t carries the sign into the 64-bit payload: -1 stays -1, where a path
    // through uint32_t would make it 4294967295.
    return ResultConstant(out, uint64_t(int64_t(g_FontTexturePageSize)), VALUE_INT64);
}

bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* value)
{
    // The integer is stored as it comes, with no range check, and Game_ResetVariables does not
    // touch it.
    g_FontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}

bool GV_DisplayAa(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, double(g_MultisampleLevels)); }
// A constant, and read-only in the table, as display_aa and delta_time are.
bool GV_WebglEnabled(CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, 1.0); }
