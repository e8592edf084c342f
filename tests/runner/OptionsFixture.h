// Start-up settings as a fresh process has them, restored after each test.
#pragma once

#include <gtest/gtest.h>

#include "io/Paths.h"
#include "object/Object_Lists.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "run/Run_Main.h"

// Returns process-wide console, option and path state to fixed values both before and after each
// test, so neither earlier code's settings nor the test's own carry over.
class StartupOptions : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        Console_SetLogFile(ConsoleLog::Output, nullptr);
        Console_SetLogFile(ConsoleLog::Debug, nullptr);
        Console_EnableLoaderOutput(false);
        Console_SetDebuggerMirror(false);
        OptionSettings& o = g_Options;
        // Free these strings before the struct is overwritten below, or their pointers are lost; a
        // test must therefore store only text MEM_FREE can release, not a literal.
        for (char** text : {&o.minidumpDir, &o.exitFile, &o.dir, &o.zbdebugPath, &o.recordFile, &o.playbackFile, &o.outputFile,
                            &o.debugOutputFile, &o.profileDumpFile}) {
            MEM_FREE(*text);
        }
        g_Options = OptionSettings{};
        // These globals lie outside g_Options, so the assignment above does not reset them.
        g_SleepMargin = kDefaultSleepMargin;
        g_Headless = g_NoErrors = g_JsonErrors = false;
        // "-nodirectinput" keeps its copy beside the options.
        g_NoDirectInput = false;
        File_ReleaseBundleDirectory();
        File_ResetSavePrePend();
    }
};
