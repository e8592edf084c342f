/*
 * Gathers one player's input into a single record, hands it to the game and clears it when the
 * frame advances. AddLocalInput is refused until Poll has opened the start gate. Within a frame
 * the order is AddLocalInput, SynchronizeInputs, AdvanceFrame.
 */
#include "multiplayer/lib/singleplayer_backend.h"

#include <cstring>

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : m_listener(listener), m_start(manualStart, usePrefs), m_input{-1, -1, GAMEINPUT_RECORD_BYTES, {}}
{
}

int32_t SinglePlayerBackend::Poll()
{
    m_start.Poll(m_listener);
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::AddPlayer(const PlayerDescriptor* player, int32_t* handle)
{
    if (player->number != 1) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    *handle = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const void* bytes, int32_t size)
{
    if (!m_start.Running()) return ROLLBACK_NOT_RUNNING;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Several calls before one advance add up: 0x01 and then 0x04 leave 0x05. Bytes past the
    // record are ignored.
    for (int32_t i = 0; i < size && i < GAMEINPUT_RECORD_BYTES; ++i) m_input.bits[i] |= in[i];
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags)
{
    // With a size larger than the record, the rest of out keeps what the caller had there.
    std::memcpy(out, m_input.bits, size_t(size < GAMEINPUT_RECORD_BYTES ? size : GAMEINPUT_RECORD_BYTES));
    if (disconnectFlags != nullptr) *disconnectFlags = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::AdvanceFrame()
{
    ++m_frame;
    // Since input is ORed in, a bit left here would stay pressed in later frames.
    std::memset(m_input.bits, 0, sizeof m_input.bits);
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::SyncOnFrame(int32_t) { return ROLLBACK_OK; }

int32_t SinglePlayerBackend::StartGame() { return m_start.StartGame(); }

int32_t SinglePlayerBackend::SendChat(const char* text, int32_t target) { return Backend_RaiseChat(m_listener, text, target); }

int32_t SinglePlayerBackend::SetPlayerPrefs(const void* data, uint32_t length)
{
    return m_start.SetPlayerPrefs(m_listener, data, length, 0);
}

int32_t SinglePlayerBackend::GetConfirmedFrame() { return m_frame; }
