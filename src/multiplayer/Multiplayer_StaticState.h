// What the rollback multiplayer layer holds from process start.
//
// Least form: the multiplayer subsystem takes these over. All of it is
// constant-initialised.
#pragma once

#include <cstdint>

// Bits needed to write n.
constexpr int32_t Multiplayer_BitLength(uint32_t n) { return n == 0 ? 0 : 1 + Multiplayer_BitLength(n >> 1); }

// The bit widths input values are packed with: the bit lengths of 500, 250
// and 16000.
inline constexpr int32_t MULTIPLAYER_INPUT_BITS[3] = {Multiplayer_BitLength(500), Multiplayer_BitLength(250), Multiplayer_BitLength(16000)};

// The session record before any session exists.
inline constexpr int32_t MULTIPLAYER_SESSION_MODE_NONE = 3;
struct MultiplayerSessionRecord {
    void* session;
    int32_t playerId;
    int32_t secondPlayerNumber;
    const char* texts[2];
    int32_t sessionMode; // rollback_create_game sets 1
    uint8_t flags[4];
    uint8_t cleared[801];
};
extern MultiplayerSessionRecord g_MultiplayerSession;

inline constexpr int MULTIPLAYER_SESSION_STATE_COUNT = 3;
extern const char* const g_MultiplayerSessionStateNames[MULTIPLAYER_SESSION_STATE_COUNT];

// The platform service's hosts, {API, game pages} for production, staging
// and test: configuration, empty unless set.
inline constexpr int MULTIPLAYER_HOST_ENVIRONMENTS = 3;
extern const char* g_PlatformServiceHosts[MULTIPLAYER_HOST_ENVIRONMENTS][2];

// Set while a rollback session runs game code on its own random state; the
// reseeding built-ins refuse to run then.
extern bool g_RandomSeedReadOnly;

// True while a rollback session runs (never started here, so false).
extern bool g_RollbackSessionActive;
