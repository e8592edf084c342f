// The rollback game: the state the rollback built-ins and the frame driver
// share, the session listener the backends call, and the frame driver that
// replaces the main loop's frame body while a rollback game exists.
//
// Invariants: the random-seed lock is set exactly while the game's own
// random state is loaded in the generator (game logic, the poll, garbage
// collection); draw events run on the free-running generator, so drawing
// never moves the game's sequence. The session exists from
// rollback_create_game until the driver's reset.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/Common.h"
#include "code/Code_Value.h"

class SessionListener;
class ZBObjectBase;

inline constexpr int32_t ROLLBACK_MODE_SINGLE = 0;
inline constexpr int32_t ROLLBACK_MODE_SYNCTEST = 1;
inline constexpr int32_t ROLLBACK_MODE_NETWORK = 2;
inline constexpr int32_t ROLLBACK_MODE_NONE = 3;
inline constexpr int32_t ROLLBACK_PREFS_DATA_BYTES = 800;
// The other events scripts see: the start event and the session event.
inline constexpr int32_t ROLLBACK_EVENT_START = 77;
inline constexpr int32_t ROLLBACK_EVENT_SESSION = 78;

struct RollbackPlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    // "JOINED" when made, then "DISCONNECTED", "INTERRUPTED" or "RESUMED".
    std::string status;
    bool guest = false;
    std::string userId;
};

struct RollbackPrefsRecord {
    int32_t length;
    uint8_t valid;
    uint8_t data[ROLLBACK_PREFS_DATA_BYTES];
};

struct RollbackGame {
    bool playersPending = true;
    bool startEventSent = false;
    bool gameCreated = false;
    bool resetRequested = false;
    bool playerInfoKnown = false;
    bool gameRunning = false;
    bool lateJoin = false;
    int32_t playerCount = 0;
    std::map<int32_t, int32_t> playerInstances; // player id -> instance id, -1 none yet
    std::map<int32_t, RollbackPlayerInfo> playerInfos;
    int32_t localPlayerId = -1;
    int32_t frameDelay = -1;
    int32_t extraLatency = 0;
    int32_t randomSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayerName; // empty: "Instances"
    int32_t gameMode = ROLLBACK_MODE_NONE;
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoinRequested = false;
    bool usePlayerPrefs = false;
    RollbackPrefsRecord defaultPrefs{};
    std::map<int32_t, RollbackPrefsRecord> playerPrefs;
    uint64_t currentFrame = 0;
    int64_t eventId = 0;
    ZBObjectBase* eventParam = nullptr; // held in the root container
    RandomState gameRandomState{};
    int64_t waitUntil = 0;
    std::string apiEnvironment;
};
extern RollbackGame g_RollbackGame;

SessionListener* Rollback_GetListener();
// The frame body while a rollback game exists (installed as the hook).
void Rollback_FrameDriver(void* context);
// One frame of game logic; true when the frame advanced.
bool Rollback_SyncAndAdvance();
void Rollback_RequestReset();
// The user notification hook: nothing is shown.
void Rollback_Notify(const char* text);
// The player's status text, when its info exists.
void Rollback_SetPlayerStatus(int32_t player, const char* status);
// Managed mode: the instances' managed rules and the collision exclusion.
void Rollback_SetManagedMode(bool on);

// Services of the built-ins.
ZBObjectBase* Rollback_NewStruct();
// False, with a script error and the record untouched, for a value whose
// stream passes the record's 800 bytes.
bool RollbackPrefs_FromValue(RollbackPrefsRecord* record, const RValue* value);
void RollbackPrefs_ToValue(const RollbackPrefsRecord* record, RValue* out);
void Rollback_AddPlayerInfo(int32_t player, bool guest);
// A new bare object with the player's info members (errors raised for an
// id out of range or without info where a name is needed).
ZBObjectBase* Rollback_GetPlayerInfo(int32_t player);
// The text after the first "=" of the first command-line parameter after
// the program that begins with the key; empty when none.
std::string CommandLine_GetValue(const char* key);
// Binds the six read-only rollback variables, in their place among the
// global built-in variables.
void Rollback_RegisterVariables();
