/*
 * Turns a script's list of setting descriptions into a struct of current values and keeps it in
 * step with a companion program. The set-config built-in builds the values, stores them with their
 * JSON texts, raises an event and sends the result. Updates from the companion go through
 * ApplyUpdate, which swaps the "value" member of the held struct and raises an event in turn. The
 * static texts and holders are the shared state; the send functions read them and stay quiet
 * unless the wallpaper option is on.
 */
#include "function/Function_Wallpaper.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "function/Function_File_Json.h"
#include "function/Function_Shared.h"
#include "function/Function_WallpaperLink.h"
#include "linux/window/PlatformWindow.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_BuiltIn.h"

namespace {

constexpr int32_t kConfigChanged = 79;
constexpr int32_t kSubscriptionDataArrived = 81;

// An engine-held text, replaced whole.
struct OwnedText {
    char* text = nullptr;
    // Takes ownership of the new text, which must come from the memory manager, as JsonText's
    // results do, because the next call frees it with MEM_FREE.
    void Replace(char* fresh)
    {
        MEM_FREE(text);
        text = fresh;
    }
};

// A struct the engine holds without a script reference: a collector root
// until it is replaced.
struct Holder {
    ZBObjectBase* object = nullptr;
    void Replace(ZBObjectBase* fresh)
    {
        if (object != nullptr) GC_ReleaseObject(object);
        object = fresh;
        // Rooting keeps the struct alive after the caller frees the RValue it was created in,
        // which both built-ins do right after Replace.
        if (object != nullptr) GC_AddToRootContainer(object);
    }
    // Points into the held struct, so the result must not be kept across a Replace. Null means
    // that nothing has been declared yet.
    RValue* Value() const { return object != nullptr ? object->FindMember("value") : nullptr; }
};

OwnedText s_definitionMessage;
OwnedText s_configText;
OwnedText s_subscriptionsMessage;
Holder s_config;
Holder s_subscriptionData;

// A new copy of a value's JSON text.
char* JsonText(const RValue* value)
{
    json_object* json = Json_EncodeValue(nullptr, value);
    // The serialised string belongs to the json object and dies with json_object_put, so it is
    // copied first. The caller frees the copy with MEM_FREE.
    char* text = MemoryManager_StrDup(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN));
    json_object_put(json);
    return text;
}

// {"type": type, "value": value} as a new plain struct.
ZBObjectBase* TypedStruct(RValue* holder, const char* type, const RValue* value)
{
    ZBObjectBase* object = NewStruct(holder);
    object->SetMemberString("type", type, VALUE_FLAGS_ALL);
    object->SetMemberValue("value", value, VALUE_FLAGS_ALL);
    return object;
}

// Treats a member that is unset or undefined like one that is absent, so callers need only a null
// check.
const RValue* Property(ZBObjectBase* description, const char* name)
{
    const RValue* value = description->FindMember(name);
    return value != nullptr && Value_Kind(value) != VALUE_UNSET && Value_Kind(value) != VALUE_UNDEFINED ? value : nullptr;
}

bool IsText(const RValue* value, const char* text)
{
    return value != nullptr && Value_Kind(value) == VALUE_STRING && std::strcmp(Value_GetStringText(value), text) == 0;
}

// Declared early because sections nest: AddDescription calls BuildValues for the children, which
// calls AddDescription for each of them.
bool BuildValues(ZBObjectBase* values, RValue* descriptions);

// A fault in one description is reported as a runtime error that does not
// unwind, so the definition as a whole then fails with its own error.
bool DefinitionFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool DefinitionFault(const char* format, ...)
{
    // A message longer than 511 characters, for example through a very long property name, is cut
    // and not overrun.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_Report(text, false, true);
    return false;
}

bool SetSetting(ZBObjectBase* values, const char* name, const RValue* value)
{
    switch (Value_Kind(value)) {
    case VALUE_REAL: values->SetMemberReal(name, value->real, VALUE_FLAGS_ALL); return true;
    // Booleans are stored as the reals 1 and 0, so a setting declared as true reads back as 1.
    case VALUE_BOOL: values->SetMemberReal(name, value->real != 0 ? 1 : 0, VALUE_FLAGS_ALL); return true;
    case VALUE_STRING: values->SetMemberString(name, Value_GetStringText(value), VALUE_FLAGS_ALL); return true;
    case VALUE_INT32: values->SetMemberInt(name, value->i32, VALUE_FLAGS_ALL); return true;
    case VALUE_INT64: values->SetMemberInt64(name, value->i64, VALUE_FLAGS_ALL); return true;
    default:
        return DefinitionFault("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", name, int(Value_Kind(value)));
    }
}

// Adds one description to values. A section holding {name: "speed", value: 2} and itself named
// "look" yields {look: {speed: 2}}. An entry that lacks a text name or a value is skipped and
// still counts as success, whereas a wrong kind fails the definition.
bool AddDescription(ZBObjectBase* values, RValue* element)
{
    if (!Value_IsStruct(element)) return DefinitionFault("Error in LiveWallpaper config definition. Array members should be objects.");
    ZBObjectBase* description = element->obj;
    const RValue* name = Property(description, "name");
    const RValue* value = Property(description, "value");
    RValue* children = const_cast<RValue*>(Property(description, "children"));
    const char* memberName = name != nullptr && Value_Kind(name) == VALUE_STRING ? Value_GetStringText(name) : nullptr;
    if (IsText(Property(description, "type"), "section") && children != nullptr) {
        if (Value_Kind(children) != VALUE_ARRAY)
            return DefinitionFault("Error in LiveWallpaper config definition. Expected array in children property in section.");
        RValue section;
        ZBObjectBase* inner = NewStruct(&section);
        // The inner struct is not yet reachable from values while its children are built, so the
        // guard keeps the collector away from it.
        GCRootGuard guard(inner);
        const bool built = BuildValues(inner, children);
        if (built && memberName != nullptr) values->SetMemberObject(memberName, inner, VALUE_FLAGS_ALL);
        Value_Free(&section);
        return built;
    }
    return memberName == nullptr || value == nullptr || SetSetting(values, memberName, value);
}

// Stops at the first fault and may leave values partly filled, so the caller has to discard it on
// false. An empty array succeeds and gives an empty struct.
bool BuildValues(ZBObjectBase* values, RValue* descriptions)
{
    const int32_t count = Array_GetLength(descriptions);
    for (int32_t i = 0; i < count; ++i) {
        if (!AddDescription(values, Array_ElementForRead(descriptions, i))) return false;
    }
    return true;
}

void SendText(const char* text)
{
    // The null test covers texts that no built-in has set yet, so the send functions can be called
    // before the script has declared anything.
    if (g_Options.wallpaper && text != nullptr) NetworkManager_SendText(text);
}

// The update replaces the held "value" when that holds a struct; the
// instances hear of it by the event. An update that is no struct changes
// nothing: its error is logged, since it comes from the companion, where no
// script can catch it.
void ApplyUpdate(const Holder& holder, const RValue* update, int32_t event)
{
    // Before the first declaration an update is dropped without a log line.
    if (holder.object == nullptr) return;
    if (!Value_IsStruct(update)) {
        g_DebugConsole.Output("Error in LiveWallpaper config update. Expected object as argument.\n");
        return;
    }
    if (!Value_IsStruct(holder.Value())) return;
    // Only the member changes. The holder keeps the same struct, so its root registration needs no
    // update.
    holder.object->SetMemberValue("value", update, VALUE_FLAGS_ALL);
    PerformEvent_All(EVENT_OTHER, event);
}

void F_WallpaperSetConfig(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Value_Kind(&args[0]) != VALUE_ARRAY) return RaiseScriptError("Error in LiveWallpaper config definition. Expected array.");
    RValue values;
    ZBObjectBase* object = NewStruct(&values);
    GCRootGuard guard(object);
    // All values are built before any held state is touched, so a faulty definition leaves the
    // previous configuration and its texts in force.
    if (!BuildValues(object, &args[0])) {
        Value_Free(&values);
        return RaiseScriptError("Error parsing LiveWallpaper initial config.");
    }
    RValue message;
    {
        GCRootGuard messageGuard(TypedStruct(&message, "config_definition", &args[0]));
        s_definitionMessage.Replace(JsonText(&message));
    }
    RValue holder;
    s_config.Replace(TypedStruct(&holder, "config", &values));
    // Stores the bare values without the type wrapper, because Wallpaper_ResetConfig parses this
    // text and installs it directly as "value".
    s_configText.Replace(JsonText(&values));
    Value_Free(&message);
    Value_Free(&holder);
    Value_Free(&values);
    // Runs whether or not the wallpaper option is on; only the sending below depends on it. The
    // config message is encoded after the event handlers have run.
    PerformEvent_All(EVENT_OTHER, kConfigChanged);
    Wallpaper_SendDefinition();
    Wallpaper_SendConfig();
}

void F_WallpaperSetSubscriptions(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!g_Options.wallpaper) return;
    RValue names;
    Value_InitUnset(&names);
    Array_MakeEmptyValue(&names, nullptr);
    bool mouse = false;
    // Anything but an array counts as an empty list, which clears the subscriptions and also
    // releases the mouse hook.
    const int32_t count = Value_Kind(&args[0]) == VALUE_ARRAY ? Array_GetLength(&args[0]) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* name = Array_ElementForRead(&args[0], i);
        if (Value_Kind(name) != VALUE_STRING) {
            Value_Free(&names);
            RaiseScriptError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
        }
        // The hook follows the latest list: a later call without "desktop_mouse" turns it off
        // again.
        mouse = mouse || std::strcmp(Value_GetStringText(name), "desktop_mouse") == 0;
        Array_PushValue(&names, name);
    }
    Window_SetMouseHook(mouse);
    RValue value, message;
    // The message becomes {"type": "subscriptions", "value": {"subscriber": "win_runner",
    // "subscriptions": [...]}}.
    ZBObjectBase* inner = NewStruct(&value);
    inner->SetMemberString("subscriber", "win_runner", VALUE_FLAGS_ALL);
    inner->SetMemberValue("subscriptions", &names, VALUE_FLAGS_ALL);
    {
        GCRootGuard guard(TypedStruct(&message, "subscriptions", &value));
        s_subscriptionsMessage.Replace(JsonText(&message));
    }
    RValue empty, holder;
    // Starting from an empty struct drops the data of earlier subscriptions and gives ApplyUpdate
    // the struct it requires before accepting new data.
    NewStruct(&empty);
    s_subscriptionData.Replace(TypedStruct(&holder, "subscription_data", &empty));
    for (RValue* v : {&names, &value, &message, &empty, &holder}) Value_Free(v);
    Wallpaper_SendSubscriptions();
}

bool HeldValue(const Holder& holder, RValue* out)
{
    const RValue* value = holder.Value();
    if (value == nullptr) return false;
    // The old content of out is released before the copy is constructed over it. When there is no
    // value, out is left untouched and false is returned.
    Value_Free(out);
    Value_CopyConstruct(out, value);
    return true;
}

bool GV_WallpaperConfig(CInstance*, int32_t, RValue* out) { return HeldValue(s_config, out); }

bool GV_WallpaperSubscriptionData(CInstance*, int32_t, RValue* out) { return HeldValue(s_subscriptionData, out); }

} // namespace

void Wallpaper_ApplyConfigUpdate(const RValue* value) { ApplyUpdate(s_config, value, kConfigChanged); }

void Wallpaper_ApplySubscriptionData(const RValue* value) { ApplyUpdate(s_subscriptionData, value, kSubscriptionDataArrived); }

// Returns to the values of the last successful wallpaper_set_config. Updates from the companion
// never rewrite s_configText, so that text still holds them.
void Wallpaper_ResetConfig()
{
    if (s_configText.text == nullptr) return;
    RValue parsed;
    if (Json_ParseText(&parsed, s_configText.text)) {
        // Going through the normal update path also raises the change event for the instances.
        Wallpaper_ApplyConfigUpdate(&parsed);
    } else {
        g_DebugConsole.Output("JSON parse error of LiveWallpaper config update.\n");
    }
    Value_Free(&parsed);
    // Sent even when parsing failed, so the companion then receives the values still held.
    Wallpaper_SendConfig();
}

void Wallpaper_SendDefinition() { SendText(s_definitionMessage.text); }

void Wallpaper_SendConfig()
{
    if (s_config.object == nullptr || !g_Options.wallpaper) return;
    RValue holder;
    Value_InitObject(&holder, s_config.object);
    // Encoded anew on each call because updates change the held struct, unlike the definition and
    // subscription messages, which are sent from stored text.
    char* text = JsonText(&holder);
    SendText(text);
    MEM_FREE(text);
    Value_Free(&holder);
}

void Wallpaper_SendSubscriptions() { SendText(s_subscriptionsMessage.text); }

namespace {

const BuiltinRow kWallpaperBuiltins[] = {
    {"wallpaper_set_config", F_WallpaperSetConfig, 1},
    {"wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1},
};

} // namespace

void Wallpaper_RegisterFunctions()
{
    Function_AddRows(kWallpaperBuiltins);
    Variable_BuiltIn_Bind("wallpaper_config", GV_WallpaperConfig);
    Variable_BuiltIn_Bind("wallpaper_subscription_data", GV_WallpaperSubscriptionData);
}
