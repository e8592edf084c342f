// The file and JSON built-ins' engine side.
//
// The JSON text parser that the engine uses to turn a text into a script
// value, and the file group's registration.
#pragma once

struct RValue;

// Parses the whole text as JSON into out (raw storage): numbers as reals,
// texts as strings, true and false as bools, null as undefined, arrays as
// arrays and objects as structs. False, with out undefined, when the text is
// not JSON.
bool Json_ParseText(RValue* out, const char* text);

// Registers the file, INI, JSON, HTTP, ZIP and CSV built-ins in their order.
void File_InitFunctions();
