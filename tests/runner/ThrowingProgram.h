// Runs of the interpreted program whose code gathers results in an array and
// throws it uncaught: the error report's message shows the values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/BytecodeGame.h"
#include "runner/ScriptExpr.h"

// The report after "FATAL ERROR:\n" of a run of one global script that must
// end with an uncaught error (exit code 1).
inline std::string RunThrowing(const std::string& script)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_check", script}});
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const size_t at = run.output.find("FATAL ERROR:\n");
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("being called twice"), std::string::npos) << run.output;
    return at == std::string::npos ? run.output : run.output.substr(at);
}

// The message of ThrowValues' exception with these members of its array.
inline std::string Report(const std::string& members) { return "Unable to find a handler for exception { results : [ " + members + " ] }\n"; }

// The message of the report after "FATAL ERROR:\n".
inline std::string MessageOf(const std::string& report)
{
    const std::string key = "\"message\":\"";
    const size_t at = report.find(key);
    if (at == std::string::npos) return report;
    const size_t end = report.find("\",\n", at);
    std::string text = report.substr(at + key.size(), end - at - key.size());
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            plain += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

inline Expr Method(const Expr& context, const Expr& function) { return Call("method", {context, function}); }
inline Expr Global() { return Call("@@Global@@", {}); }
inline Expr Length(const Expr& array) { return Call("array_length", {array}); }
// How many different values a and b are: 1 when they are the same.
inline Expr Distinct(const Expr& a, const Expr& b) { return Length(Call("array_unique", {Array({a, b})})); }

// Built-in ids are their places in the table: the 48 camera and view
// built-ins come first (registered before the data loads), then the game
// group (game_end so far), then the math family.
inline constexpr int kFirstMath = 48 + 1;
inline constexpr int kArrayLength = kFirstMath + 22;
