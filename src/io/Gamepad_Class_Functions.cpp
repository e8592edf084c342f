// The gamepad built-ins. A pad argument outside the slots gives the
// built-in's default result without an error.
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "io/Gamepad_Class.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Handlers behind the gamepad script functions share one signature: arguments come in through args
// and an answer goes out through result. Those that work on one pad turn argument 0 into a Gamepad
// pointer, here or through Gamepad_Get where the slot number is needed again, and test it for null
// before use. The hardware mapping handlers work on the shared mapping database instead. Templates
// cover handlers that differ in one member function, and the table at the end ties script names to
// handlers. Gamepad_InitFunctions registers that table and then fills the database.
Gamepad* PadArg(const RValue* args) { return Gamepad_Get(Arg_GetInt32(args, 0)); }

void SetReal(RValue& result, double value) { Result_SetReal(result, value); }

void F_IsSupported(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, XInput_IsLoaded() ? 1.0 : 0.0); }

void F_GetDeviceCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, Gamepad_GetCount()); }

void F_IsConnected(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Gamepad* pad = PadArg(args);
    // The null test must come first; a bad slot then answers 0 just as an unconnected pad does, so
    // a script can't tell the two apart here.
    SetReal(result, pad != nullptr && pad->IsConnected() ? 1.0 : 0.0);
}

void F_GetDescription(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Gamepad* pad = PadArg(args);
    Value_SetStringCopy(&result, pad != nullptr ? pad->GetDescription() : "");
}

// A pad's number, or 0 for a bad pad.
template <auto Read> void F_PadNumber(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Gamepad* pad = PadArg(args);
    // Read is a member function pointer fixed at compile time, so one body serves several getters.
    // The cast lets whole counts and fractional limits go out as the same kind of script number.
    SetReal(result, pad != nullptr ? double((pad->*Read)()) : 0.0);
}

// A setter of a pad's 0..1 limit; outside that range the error names the limit.
template <void (Gamepad::*Write)(float), const char* kRangeError> void F_SetLimit(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stored before the checks because the early returns below leave result alone; a bad pad then
    // still hands back 0.
    SetReal(result, 0.0);
    Gamepad* pad = PadArg(args);
    if (pad == nullptr) return;
    const float value = Arg_GetFloat(args, 1);
    // Both ends are accepted: 0.0 and 1.0 pass, while 1.5 raises the error and the pad keeps its
    // old limit. The pad test runs first, so a bad slot with a bad value returns 0 without an
    // error.
    if (value < 0.0f || value > 1.0f) return RaiseScriptErrorText(kRangeError);
    (pad->*Write)(value);
}
// A named array, since a string literal can't be a template argument; the table passes this one as
// kRangeError.
constexpr char kThresholdRange[] = "Button threshold is outside the accepted range";
constexpr char kDeadzoneRange[] = "Axis dead zone is outside the accepted range";

// A button query: warns, then reads the converted button code.
template <auto Query> void F_ButtonQuery(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0.0);
    Gamepad_WarnNoXInput();
    // Kept as a number because converting the button constant needs the slot as well as the pad.
    const int32_t slot = Arg_GetInt32(args, 0);
    const Gamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    // The second argument is read only once the pad is known to exist. The double cast lets one
    // template serve both the yes/no queries and the raw value.
    SetReal(result, double((pad->*Query)(Gamepad_ButtonConstantToIndex(slot, Arg_GetInt32(args, 1)))));
}

void F_AxisValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0.0);
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const Gamepad* pad = Gamepad_Get(slot);
    if (pad != nullptr) SetReal(result, pad->GetInputValue(Gamepad_AxisConstantToIndex(slot, Arg_GetInt32(args, 1))));
}

void F_HatValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0.0);
    Gamepad_WarnNoXInput();
    const Gamepad* pad = PadArg(args);
    // The hat index goes to the pad as given; unlike buttons and axes, it has no constant to
    // convert first.
    if (pad != nullptr) SetReal(result, pad->GetHatValue(Arg_GetInt32(args, 1)));
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Gamepad* pad = PadArg(args)) pad->RemoveMapping();
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Gamepad* pad = PadArg(args);
    if (pad != nullptr) pad->SetMappingFromString(Arg_GetString(args, 1));
}

constexpr char kOutOfRange[] = "device index out of range";

void F_GetMapping(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Gamepad* pad = PadArg(args);
    // Failures come back as ordinary strings, so a caller has to compare the text: this one means
    // a bad slot, "no mapping" a pad without one.
    if (pad == nullptr) return Value_SetStringCopy(&result, kOutOfRange);
    char* text = pad->GetMappingString();
    if (text == nullptr) return Value_SetStringCopy(&result, "no mapping");
    Value_SetStringCopy(&result, text);
    // The mapping text is an allocation handed to the caller, so it is freed here once the result
    // has been set from it.
    MEM_FREE(text);
}

void F_GetGuid(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Gamepad* pad = PadArg(args);
    if (pad == nullptr) return Value_SetStringCopy(&result, kOutOfRange);
    Value_SetStringCopy(&result, pad->GetGuidText() != nullptr ? pad->GetGuidText() : "none");
}

void F_SetVibration(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0.0);
    Gamepad_WarnNoXInput();
    if (Gamepad* pad = PadArg(args)) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_Enumerate(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    // On success the database takes over the mapping, so it must not be deleted here. The whole
    // argument is parsed as one mapping, with no splitting into lines.
    if (GamepadMapping* mapping = Gamepad_ParseMapping(text)) return Gamepad_AddMapping(mapping);
    g_OutputConsole.Output("Unable to parse mapping string - %s\n", text);
}

void F_AddMappingFromFile(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The result is the number of lines added, so 0 can mean an unreadable file as well as one
    // without usable lines.
    SetReal(result, Gamepad_LoadMappingFile(Arg_GetString(args, 0)));
}

void F_GetHardwareMappings(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    std::string all;
    // The walk starts at the newest mapping and puts each on its own line, the shape that
    // Gamepad_ParseMappingText splits again. An empty database gives an empty string.
    for (const GamepadMapping* m = Gamepad_FirstMapping(); m != nullptr; m = m->next) {
        char* text = m->ToString();
        all += text;
        all += "\n";
        MEM_FREE(text);
    }
    Value_SetStringCopy(&result, all.c_str());
}

void F_SetColour(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0.0);
    Gamepad_WarnNoXInput();
    // Pads here have no light bar; the arguments are still read so that bad kinds report.
    Arg_GetInt32(args, 0);
    Arg_GetInt32(args, 1);
}

// Checks the kind before reading, so a name that isn't a string becomes null and ends in the
// caller's console message rather than in a string conversion.
const char* OptionName(const RValue* args) { return Value_Kind(&args[1]) == VALUE_STRING ? Arg_GetString(args, 1) : nullptr; }

void F_SetOption(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // False is the answer for a bad slot, a name that isn't a string and an option the pad
    // refuses; the last two also print a message.
    Value_InitBool(&result, false);
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    Gamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    const char* name = OptionName(args);
    if (name != nullptr && pad->SetOption(name, &args[2])) return Value_InitBool(&result, true);
    g_OutputConsole.Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

void F_GetOption(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The old content is released before the kind is overwritten, since afterwards nothing would
    // tell what it held. Undefined then stands as the answer on each failing path, and the copy
    // below is built over an empty value.
    Value_Free(&result);
    result.kind = VALUE_UNDEFINED;
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    Gamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    const char* name = OptionName(args);
    if (const GamepadOption* option = name != nullptr ? pad->FindOption(name) : nullptr) {
        Value_CopyConstruct(&result, &option->value);
        return;
    }
    g_OutputConsole.Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

// The last column matches the arguments a handler reads: gamepad_set_option has 3 and reads
// args[0] to args[2]. Handlers ignore the count they are passed, so a handler that starts reading
// another argument needs its row raised too.
const BuiltinRow kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_GetDeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_PadNumber<&Gamepad::GetButtonThreshold>, 1},
    {"gamepad_set_button_threshold", F_SetLimit<&Gamepad::SetButtonThreshold, kThresholdRange>, 2},
    {"gamepad_get_axis_deadzone", F_PadNumber<&Gamepad::GetAxisDeadzone>, 1},
    {"gamepad_set_axis_deadzone", F_SetLimit<&Gamepad::SetAxisDeadzone, kDeadzoneRange>, 2},
    {"gamepad_button_count", F_PadNumber<&Gamepad::GetButtonCount>, 1},
    {"gamepad_button_check", F_ButtonQuery<&Gamepad::IsInputDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonQuery<&Gamepad::IsInputPressed>, 2},
    {"gamepad_button_check_released", F_ButtonQuery<&Gamepad::IsInputReleased>, 2},
    {"gamepad_button_value", F_ButtonQuery<&Gamepad::GetInputRawValue>, 2},
    {"gamepad_axis_count", F_PadNumber<&Gamepad::GetAxisCount>, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_hat_count", F_PadNumber<&Gamepad::GetHatCount>, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_enumerate", F_Enumerate, 0},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

} // namespace

void Gamepad_InitFunctions()
{
    Function_AddRows(kGamepadBuiltins);
    Gamepad_LoadMappingDatabase();
}
