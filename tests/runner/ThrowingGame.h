// Interpreted games whose global script throws the values it computed: the
// uncaught error's report (after "FATAL ERROR:\n", exit code 1) shows them.
// The game may carry script assets, objects, rooms and further chunks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/BytecodeGame.h"
#include "runner/ScriptExpr.h"

struct ThrowingGame {
    std::string global;                // the global script's code
    std::vector<GlobalScript> scripts; // script assets (names with their "qnl_Script_" prefix)
    std::vector<std::string> objects;  // object names
    std::vector<std::optional<datafile::RoomRecord>> rooms;
    std::function<void(datafile::DataFile&)> addChunks; // further chunks, or none
};

// Script i is code entry i; the global script is the last entry.
inline void WriteThrowingGame(const std::string& path, const ThrowingGame& game, const datafile::GeneralChunk& general = {})
{
    datafile::DataFile file;
    AddMinimalGame(file, general);
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < game.scripts.size(); ++i) {
        names.push_back(game.scripts[i].name);
        texts.push_back(game.scripts[i].text);
        entries.push_back({game.scripts[i].name, int(i), 1, 0, 0});
    }
    texts.push_back(game.global);
    entries.push_back({"qnl_GlobalScript_check", int(game.scripts.size()), 1, 0, 0});
    WriteAssembledCode(file, texts, entries, 1);
    if (!names.empty()) datafile::WriteScriptChunk(file, names);
    file.Add("GLOB").U32(1).U32(uint32_t(game.scripts.size()));
    if (!game.objects.empty()) {
        std::vector<std::optional<datafile::ObjectRecord>> objects;
        for (const std::string& name : game.objects) {
            datafile::ObjectRecord object;
            object.name = name;
            objects.push_back(object);
        }
        datafile::Objects_AddChunk(file, objects, 17);
    }
    if (!game.rooms.empty()) datafile::Rooms_AddChunk(file, game.rooms);
    if (game.addChunks) game.addChunks(file);
    file.WriteTo(path);
}

// The run of the game headless with "-jsonErrors" and any further options;
// `environment` goes before the program on its command line (VAR=value).
inline ProgramRun RunThrowingGame(const ThrowingGame& game, const std::vector<std::string>& options = {}, const std::string& environment = "")
{
    TempFolder folder;
    WriteThrowingGame(folder.File("game.win"), game);
    std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-headless", "-jsonErrors"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (environment.empty()) return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments);
    arguments.insert(arguments.begin(), {environment, QUARNEL_EXECUTABLE});
    return RunProgram("env", folder.Path(), arguments);
}

// The report after "FATAL ERROR:\n"; the run must have ended with it.
inline std::string ReportOf(const ProgramRun& run)
{
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const size_t at = run.output.find("FATAL ERROR:\n");
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("being called twice"), std::string::npos) << run.output;
    return at == std::string::npos ? run.output : run.output.substr(at);
}

inline std::string RunThrowing(const std::string& script) { return ReportOf(RunThrowingGame({script, {}, {}, {}, {}})); }

// The message of a report that threw the global object with its "results".
inline std::string Report(const std::string& members) { return "Unable to find a handler for exception { results : [ " + members + " ] }\n"; }
// The same when the script kept further globals (shown after the results).
inline std::string Report(const std::string& members, const std::string& globals)
{
    return "Unable to find a handler for exception { results : [ " + members + " ], " + globals + " }\n";
}

// The message of the report after "FATAL ERROR:\n", unescaped.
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
