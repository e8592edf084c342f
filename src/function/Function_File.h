// The file and JSON built-ins' engine side.
//
// Least form until the file built-ins exist: the JSON text parser that the
// engine uses to turn a text into a script value.
#pragma once

struct RValue;

// Parses the whole text as JSON into out (raw storage): numbers as reals,
// texts as strings, true and false as bools, null as undefined, arrays as
// arrays and objects as structs. False, with out undefined, when the text is
// not JSON.
bool Json_ParseText(RValue* out, const char* text);

// The "File.." group's registration (file search, folders, file-name parts).
void File_InitFunctions();
