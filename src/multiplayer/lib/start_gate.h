// When a local backend starts running: at the first poll, unless the game
// starts manually or waits for its player preferences. Both local backends
// start so; the gate holds the four flags of that rule.
#pragma once

#include <cstdint>

#include "multiplayer/lib/backend.h"

class BackendStartGate {
public:
    BackendStartGate(bool manualStart, bool usePrefs) : m_manualStart(manualStart), m_usePrefs(usePrefs) {}

    bool Running() const { return m_running; }
    // Raises the running event at the poll that meets the start condition.
    void Poll(SessionListener* listener);
    int32_t StartGame();
    int32_t SetPlayerPrefs(SessionListener* listener, const void* data, uint32_t length, int32_t player);

private:
    bool m_running = false;
    bool m_manualStart;
    bool m_usePrefs;
    bool m_startRequested = false;
    bool m_prefsSet = false;
};

// Raises the chat event of a local backend: sender 0, the text cut to its
// field.
int32_t Backend_RaiseChat(SessionListener* listener, const char* text, int32_t target);
