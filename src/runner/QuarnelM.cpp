// The executables' entry: `wendrake` runs the game's compiled module,
// `quarnel` (built without QUARNEL_COMPILED_CODE) interprets the data file's
// bytecode.
#include <string>

#include "code/CompiledModule.h"
#include "runner/Runner_Entry.h"

namespace {

// One command line as the tokenizer reads it: arguments with blanks (or
// none at all) are quoted.
std::string JoinArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i > 0) line += ' ';
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + argument + "\"" : argument;
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
#if QUARNEL_COMPILED_CODE
    const CompiledModuleFillFn module = &Game_FillCompiledModule;
#else
    const CompiledModuleFillFn module = nullptr;
#endif
    return Runner_Main(JoinArguments(argc, argv).c_str(), module);
}
