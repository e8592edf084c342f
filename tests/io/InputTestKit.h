// A clean input state per test, a keyboard whose physical state the test
// sets, and frames driven through the window procedure as the pump would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"

// The functions are static because IO_SetPlatform takes them without an object, so the values live
// for the whole process. SetUp clears `physical` alone; the client size and the last cursor move
// carry over from test to test.
struct FakeInputPlatform {
    static inline bool physical[kInputKeyCount];
    static inline int32_t clientWidth = 640, clientHeight = 480;
    static inline int32_t cursorMovedToX = -1, cursorMovedToY = -1;

    // A code outside the array reads as up instead of indexing past the end.
    static bool IsKeyDown(int32_t key) { return key >= 0 && key < kInputKeyCount && physical[key]; }
    // Returning false reports no cursor and leaves both outputs unwritten.
    static bool NoCursor(int32_t*, int32_t*) { return false; }
    static void ClientSize(int32_t* w, int32_t* h)
    {
        *w = clientWidth;
        *h = clientHeight;
    }
    static void MoveCursor(int32_t x, int32_t y)
    {
        cursorMovedToX = x;
        cursorMovedToY = y;
    }
};

class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Shut down before the globals are zeroed, so IO_Init below starts from blank memory.
        IO_Shutdown();
        memset(&g_InputState, 0, sizeof(g_InputState));
        g_PendingInput = PendingInput{};
        memset(g_PointerBlock, 0, sizeof(g_PointerBlock));
        memset(FakeInputPlatform::physical, 0, sizeof(FakeInputPlatform::physical));
        // Installed before IO_Init, so the fake is in place for the first poll.
        IO_SetPlatform({FakeInputPlatform::IsKeyDown, FakeInputPlatform::NoCursor, FakeInputPlatform::ClientSize,
                        FakeInputPlatform::MoveCursor, nullptr});
        IO_Init();
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // With the identity matrix, window and GUI coordinates are the same numbers in tests.
        Input_SetWindowToGuiMatrix(identity);
        Frame(); // the first poll seeds the pending copy from the visible state
    }
    void TearDown() override { IO_Shutdown(); }

    static void Send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0)
    {
        Window_Proc(Window_GetMain(), message, wparam, lparam);
    }
    // The repeat flag travels in lparam, as in a real key message.
    static void KeyDown(int32_t key, bool repeat = false) { Send(WindowMessage::KeyDown, key, repeat ? kKeyRepeatBit : 0); }
    static void KeyUp(int32_t key) { Send(WindowMessage::KeyUp, key); }
    static void Type(uint32_t codePoint) { Send(WindowMessage::Char, codePoint); }
    static void Frame() { IO_Update(); }
};
