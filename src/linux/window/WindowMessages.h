// The vocabulary the platform layer shares with the engine's window and
// input code: window messages by the numbers of the messages they stand
// for, their parameters, and the virtual-key codes keys arrive as.
#pragma once

#include <cstdint>

// Keys by virtual-key code, 0..255; pointer ids (touch contacts and the
// system mouse, 0) below 128.
constexpr int kInputKeyCount = 256;
constexpr int kPointerSlotCount = 128;

struct PlatformWindow;
using WindowHandle = PlatformWindow*;

namespace WindowMessage {
enum : uint32_t {
    Size = 0x0005,
    Activate = 0x0006,
    SetFocus = 0x0007,
    KillFocus = 0x0008,
    Close = 0x0010,
    Quit = 0x0012,
    EraseBackground = 0x0014,
    ActivateApp = 0x001C,
    // The frame's activation: wparam 1 active, 0 inactive.
    NCActivate = 0x0086,
    // A device arrived or left (joysticks): a thread message.
    DeviceChange = 0x0219,
    KeyDown = 0x0100,
    KeyUp = 0x0101,
    Char = 0x0102,
    SysKeyDown = 0x0104,
    SysKeyUp = 0x0105,
    // A character typed with Alt held.
    SysChar = 0x0106,
    SysCommand = 0x0112,
    MenuChar = 0x0120,
    MouseMove = 0x0200,
    LButtonDown = 0x0201,
    LButtonUp = 0x0202,
    RButtonDown = 0x0204,
    RButtonUp = 0x0205,
    MButtonDown = 0x0207,
    MButtonUp = 0x0208,
    MouseWheel = 0x020A,
    XButtonDown = 0x020B,
    XButtonUp = 0x020C,
    PointerUpdate = 0x0245,
    PointerDown = 0x0246,
    PointerUp = 0x0247,
    // Thread messages of the event handler.
    EventKeyDown = 1024,
    EventKeyUp = 1025,
    EventMouseDown = 1026,
    EventMouseUp = 1027,
    EventSize = 1028,
};
}

// Message parameters, as the platform layer fills them:
//   key messages: wparam the virtual-key code; lparam bit 24 the right-hand
//     key of a pair, bit 30 an auto-repeat;
//   mouse messages: lparam (y << 16) | (x & 0xFFFF) in client pixels; for X
//     buttons the high word of wparam is 1 or 2;
//   wheel: the high word of wparam the signed delta, 120 a notch;
//   pointer messages: the low word of wparam the pointer id, lparam the
//     client point as for mouse messages;
//   size: lparam the client size as a point (width, height);
//   system command: wparam the command, lparam its character for the key
//     menu (13 for Alt+Enter);
//   activation: wparam 0 inactive, else active; lparam 0 when the
//     activation went to another application.
constexpr uint64_t kSysCommandKeyMenu = 0xF100;
constexpr int64_t kKeyExtendedBit = 1 << 24;
constexpr int64_t kKeyRepeatBit = 1 << 30;
constexpr int32_t kWheelNotch = 120;
inline int64_t Window_PackPoint(int32_t x, int32_t y) { return int64_t(uint32_t(y & 0xFFFF) << 16 | uint32_t(x & 0xFFFF)); }

// Virtual-key codes that the platform layer and the input code name.
enum : int32_t {
    VK_CODE_BACK = 0x08,
    VK_CODE_SHIFT = 0x10,
    VK_CODE_CONTROL = 0x11,
    VK_CODE_MENU = 0x12,
    VK_CODE_LSHIFT = 0xA0,
    VK_CODE_RSHIFT = 0xA1,
    VK_CODE_LCONTROL = 0xA2,
    VK_CODE_RCONTROL = 0xA3,
    VK_CODE_LMENU = 0xA4,
    VK_CODE_RMENU = 0xA5,
};
