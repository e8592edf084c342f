/*
 * Decides when a local backend counts as running and passes its events to the listener within the
 * call. With preferences in use the order is SetPlayerPrefs, StartGame, Poll, since each step sets
 * the flag that the next one checks.
 */
#include "multiplayer/lib/start_gate.h"

#include <cstring>

void BackendStartGate::Poll(SessionListener* listener)
{
    if (m_running) return;
    if ((m_manualStart || m_usePrefs) && !m_startRequested) return;
    RollbackEvent event = {};
    event.code = ROLLBACK_EVENT_RUNNING;
    listener->OnEvent(&event);
    // Set after the event, so Running() still answers false while the listener handles it.
    m_running = true;
}

int32_t BackendStartGate::StartGame()
{
    if (m_usePrefs && !m_prefsSet) return ROLLBACK_INVALID_REQUEST;
    m_startRequested = true;
    return ROLLBACK_OK;
}

int32_t BackendStartGate::SetPlayerPrefs(SessionListener* listener, const void* data, uint32_t length, int32_t player)
{
    if (!m_usePrefs || m_running) return ROLLBACK_INVALID_REQUEST;
    if (length > uint32_t(ROLLBACK_PREFS_BYTES)) return ROLLBACK_PREFS_TOO_LONG;
    RollbackEvent event = {};
    event.code = ROLLBACK_EVENT_PLAYER_PREFS;
    event.prefs.player = player;
    event.prefs.length = int32_t(length);
    // A zero length skips the copy, so data may then be null.
    if (length > 0) std::memcpy(event.prefs.data, data, length);
    listener->OnEvent(&event);
    // One accepted call is enough for StartGame, whichever player it names.
    m_prefsSet = true;
    return ROLLBACK_OK;
}

int32_t Backend_RaiseChat(SessionListener* listener, const char* text, int32_t target)
{
    RollbackEvent event = {};
    event.code = ROLLBACK_EVENT_CHAT;
    event.chat.player = 0;
    event.chat.target = target;
    // A longer text is cut so that its field stays terminated.
    if (text != nullptr) std::strncpy(event.chat.text, text, ROLLBACK_CHAT_BYTES - 1);
    listener->OnEvent(&event);
    return ROLLBACK_OK;
}
