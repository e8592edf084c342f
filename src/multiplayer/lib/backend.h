// The session's two sides: the listener the game implements, and the backend
// that decides when frames are saved, loaded and run again.
//
// A backend never owns the listener; the listener outlives every backend
// (one static instance for the life of the program).
#pragma once

#include <cstdint>

// Results of every session and backend operation.
enum RollbackResult : int32_t {
    ROLLBACK_OK = 0,
    ROLLBACK_NO_SESSION = 1,
    ROLLBACK_PLAYER_OUT_OF_RANGE = 3,
    ROLLBACK_UNSUPPORTED = 5,
    ROLLBACK_NOT_RUNNING = 6,
    ROLLBACK_INVALID_REQUEST = 11,
    ROLLBACK_PREFS_TOO_LONG = 14,
};

// Session event codes. The local backends raise 1003, 1013 and 1014; the
// others come from a networked peer.
inline constexpr int32_t ROLLBACK_EVENT_CONNECTED = 1000;
inline constexpr int32_t ROLLBACK_EVENT_SYNCHRONIZING = 1001;
inline constexpr int32_t ROLLBACK_EVENT_SYNCHRONIZED = 1002;
inline constexpr int32_t ROLLBACK_EVENT_RUNNING = 1003;
inline constexpr int32_t ROLLBACK_EVENT_DISCONNECTED = 1004;
inline constexpr int32_t ROLLBACK_EVENT_TIMESYNC = 1005;
inline constexpr int32_t ROLLBACK_EVENT_INTERRUPTED = 1006;
inline constexpr int32_t ROLLBACK_EVENT_RESUMED = 1007;
inline constexpr int32_t ROLLBACK_EVENT_GAME_FULL = 1008;
inline constexpr int32_t ROLLBACK_EVENT_PLAYER_INFO = 1009;
inline constexpr int32_t ROLLBACK_EVENT_VERSION_UNSUPPORTED = 1010;
inline constexpr int32_t ROLLBACK_EVENT_PROTOCOL_UNSUPPORTED = 1011;
inline constexpr int32_t ROLLBACK_EVENT_GAME_ENDED = 1012;
inline constexpr int32_t ROLLBACK_EVENT_CHAT = 1013;
inline constexpr int32_t ROLLBACK_EVENT_PLAYER_PREFS = 1014;
inline constexpr int32_t ROLLBACK_EVENT_LATENCY_TOO_HIGH = 1015;
inline constexpr int32_t ROLLBACK_EVENT_PLAYER_JOINED = 1016;

inline constexpr int32_t ROLLBACK_CHAT_BYTES = 128;
inline constexpr int32_t ROLLBACK_PREFS_BYTES = 800;

// The record handed to SessionListener::OnEvent: the code, then a layout by
// code: words for the codes that carry numbers (player first), a text from
// byte 5 for 1011 and from byte 4 for 1012.
struct RollbackEvent {
    int32_t code;
    union {
        int32_t words[3];
        struct {
            int32_t player;
            int32_t target; // -1: everyone
            char text[ROLLBACK_CHAT_BYTES];
        } chat;
        struct {
            int32_t player;
            int32_t length;
            uint8_t data[ROLLBACK_PREFS_BYTES];
        } prefs;
        uint8_t raw[812];
    };
};
static_assert(sizeof(RollbackEvent) == 816);

struct PlayerDescriptor {
    int32_t kind;   // 0 the local player, 1 a further player
    int32_t number; // counted from 1
};

// Connection counters of a networked backend; the local ones leave them zero.
struct NetworkStats {
    int32_t sendQueueLength;
    int32_t receiveQueueLength;
    int32_t ping;
    int32_t kbpsSent;
    int32_t localFramesBehind;
    int32_t remoteFramesBehind;
};

class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The state and id list blocks are released through FreeMemory.
    virtual bool SaveGameState(uint8_t** state, int32_t* length, int32_t** idList, int32_t* idListLength) = 0;
    virtual bool CompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength) = 0;
    virtual bool LoadGameState(const uint8_t* state, int32_t length, const int32_t* idList, int32_t idListLength) = 0;
    virtual bool DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength) = 0;
    virtual bool LogGameState(const char* name, const uint8_t* state, int32_t length) = 0;
    virtual bool CompareGameStates(const uint8_t* base, int32_t baseLength, const uint8_t* other, int32_t otherLength) = 0;
    virtual void* AllocateMemory(int32_t size) = 0;
    virtual void FreeMemory(void* block) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(RollbackEvent* event) = 0;
    virtual bool IsReady() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Poll() { return ROLLBACK_OK; }
    virtual int32_t AddPlayer(const PlayerDescriptor* player, int32_t* handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const void* bytes, int32_t size) = 0;
    virtual int32_t SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t AdvanceFrame() { return ROLLBACK_OK; }
    // Operations 7, 8, 10, 11, 12 and 19 of the table are reserved for a
    // networked backend: nothing calls them and none is declared here.
    virtual int32_t SetFrameDelay(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetRandomInput(bool) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t StartGame() { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SendChat(const char*, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefsFor(const void*, uint32_t, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefs(const void*, uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetExtraLatency(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void GetNetworkStats(NetworkStats*) {}
};
