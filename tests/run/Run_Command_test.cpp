// The parameter text of game_change becomes the child's arguments by the
// Windows command-line rules; no shell ever reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "run/Run_Command.h"

namespace {

std::vector<std::string> Split(const char* text) { return Run_SplitCommandLine(text); }

TEST(ChangeGameArguments, SplitByTheWindowsCommandLineRules)
{
    const struct {
        const char* text;
        std::vector<std::string> arguments;
    } rows[] = {
        {"", {}},
        {"  -game   a.win  ", {"-game", "a.win"}},
        {"-game \"my game.win\"", {"-game", "my game.win"}},
        {"a\\\\\"b c\"", {"a\\b c"}},          // 2n backslashes and a quote: n backslashes, the quote toggles
        {"a\\\"b", {"a\"b"}},                  // 2n+1 backslashes and a quote: a literal quote
        {"a\\b\\\\c", {"a\\b\\\\c"}},          // backslashes before other characters stay
        {"\"x\"\"y\"", {"x\"y"}},              // a doubled quote inside quotes is a quote
        {"$(rm -rf x);echo", {"$(rm", "-rf", "x);echo"}},
    };
    for (const auto& row : rows) EXPECT_EQ(Split(row.text), row.arguments) << row.text;
}

TEST(PlatformSleep, WaitsAtMostThreeSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    Platform_Sleep(5000 * 1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 4.5);
    const auto again = std::chrono::steady_clock::now();
    Platform_Sleep(-5);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.1) << "nothing for a negative wait";
}

} // namespace
