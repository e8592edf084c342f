/*
 * Runs a rollback multiplayer game: a frame driver polls the session, runs the game logic and
 * draws, while a listener lets the session save, load and advance the same game. Both sides
 * advance through Rollback_SyncAndAdvance, so a frame the session runs again takes the same path
 * as a new one. Session events arrive at the listener, change the shared g_RollbackGame record and
 * mostly end in a script event whose parameter struct is kept as a collector root. The game has
 * its own random generator, swapped in around logic and out around drawing. A reset is requested
 * at any time but carried out at the start of a later driver call.
 */
#include "run/Run_Rollback.h"

#include <cstring>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "collision/Collision_Main.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_References.h"
#include "multiplayer/Rollback_Serialize.h"
#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/rollback_deserialize.h"
#include "object/Instance.h"
#include "object/Instance_RollbackFrame.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "run/Run_Globals.h"
#include "run/Run_Room.h"
#include "run/Run_Step.h"
#include "runner/Quarnel.h"
#include "sprite/Sprite_Main.h"
#include "variable/Variable_BuiltIn.h"

// Outlives a session: ResetGame clears what belongs to one game but leaves settings such as the
// player object, the layer name and the frame delay for the next.
RollbackGame g_RollbackGame;

namespace {

// ManagedLock keeps just the pointer to its reason, so a reason must live at least as long as the
// lock; these literals do.
constexpr const char* kLockBeforeStart = "Managed object can't be changed before the game has started";
constexpr const char* kLockDraw = "Managed object can't be changed during the draw event";

bool Managed(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_MANAGED) != 0; }
// One set bit of the mask is enough to make an instance count as not live.
bool Live(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_INACTIVE_MASK) == 0; }

// The running room's instances, taken first: events may change the list.
std::vector<CInstance*> RoomInstances()
{
    std::vector<CInstance*> instances;
    // Without a room the list is empty, so callers can loop over it with no check of their own.
    if (g_RunRoom == nullptr) return instances;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) instances.push_back(instance);
    return instances;
}

// Keeps the latest event's struct as a root until the next event or a reset replaces it, because
// scripts can read it through rollback_event_param long after the event ran. Null just drops the
// old one.
void SetEventParam(ZBObjectBase* param)
{
    if (g_RollbackGame.eventParam != nullptr) GC_ReleaseObject(g_RollbackGame.eventParam);
    g_RollbackGame.eventParam = param;
    if (param != nullptr) GC_AddToRootContainer(param);
}

// Game logic runs on the game's own generator, with reseeding locked.
class GameRandom {
public:
    // The free generator's state is saved before the game's is restored over it; the other order
    // would lose it. Enter and Leave must alternate: a second Enter in a row would store the
    // game's state in m_free.
    void Enter()
    {
        Random_SaveState(&m_free);
        Random_RestoreState(&g_RollbackGame.gameRandomState);
        g_RandomSeedReadOnly = true;
    }
    // Stores how far the game's sequence got, so the next Enter goes on from there, then puts the
    // free generator back as Enter found it.
    void Leave()
    {
        Random_SaveState(&g_RollbackGame.gameRandomState);
        g_RandomSeedReadOnly = false;
        Random_RestoreState(&m_free);
    }

private:
    RandomState m_free{};
};

// Locks managed objects for a scope. Locks can nest: the depth counts them, and each one puts back
// the reason it found, so the outer reason returns when the inner lock ends.
class ManagedLock {
public:
    explicit ManagedLock(const char* reason) : m_reason(g_ManagedLockReason)
    {
        ++g_ManagedLockDepth;
        g_ManagedLockReason = reason;
    }
    ~ManagedLock()
    {
        --g_ManagedLockDepth;
        g_ManagedLockReason = m_reason;
    }
    // A copy would lower the depth a second time for a single raise, so copying is ruled out.
    ManagedLock(const ManagedLock&) = delete;
    ManagedLock& operator=(const ManagedLock&) = delete;

private:
    const char* m_reason;
};

// Event id 0 marks the start event, while OnEvent uses the session's codes. The first start comes
// from RunGameLogic; after a room change Rollback_SyncAndAdvance sends it with firstStart false.
void RunStartEvent(bool firstStart, bool lateJoin)
{
    ZBObjectBase* param = Rollback_NewStruct();
    param->SetMemberReal("num_players", g_RollbackGame.playerCount, VALUE_FLAGS_ALL);
    param->SetMemberReal("player_id", g_RollbackGame.localPlayerId, VALUE_FLAGS_ALL);
    param->SetMemberBool("first_start", firstStart, VALUE_FLAGS_ALL);
    param->SetMemberBool("late_join", lateJoin, VALUE_FLAGS_ALL);
    SetEventParam(param);
    g_RollbackGame.eventId = 0;
    PerformEvent_All(EVENT_OTHER, ROLLBACK_EVENT_START);
}

// Null means that the script error has been raised already, be it for a missing layer or for no
// running room; callers just stop.
CLayer* PlayerLayer()
{
    const char* name = g_RollbackGame.playerLayerName.empty() ? "Instances" : g_RollbackGame.playerLayerName.c_str();
    CLayer* layer = g_RunRoom != nullptr ? Layer_FindByName(g_RunRoom, name) : nullptr;
    if (layer == nullptr)
        RaiseScriptError("Could not get the layer to create players. You should pass layer name to the rollback_define_player function or create "
                         "Instances layer.");
    return layer;
}

// The player's name: its info's, else "local player N" where every player
// is local; other games need the info.
bool PlayerName(int32_t player, const RollbackPlayerInfo* info, std::string* name)
{
    if (info != nullptr) {
        *name = info->name;
        return true;
    }
    if (g_RollbackGame.playerCount == 1 || g_RollbackGame.gameMode == ROLLBACK_MODE_SYNCTEST) {
        *name = "local player " + std::to_string(player);
        return true;
    }
    RaiseScriptError("Failed to get user info for player_id %d.", player);
    return false;
}

// Points into the map, so the result must not be kept past a reset, which clears the map. Null
// means that no info was added for the player.
const RollbackPlayerInfo* InfoOf(int32_t player)
{
    const auto found = g_RollbackGame.playerInfos.find(player);
    return found != g_RollbackGame.playerInfos.end() ? &found->second : nullptr;
}

// Creates one player's instance, fills its player members and only then runs its creation events.
// The player's entry in playerInstances changes from -1 to the instance id, which OnDisconnected
// later uses to destroy it.
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player)
{
    g_DebugConsole.Output("Creating player object for player %d.\n", player);
    RollbackGame& game = g_RollbackGame;
    // -1 stands for no player object: scripts create the players themselves, and the entry in
    // playerInstances stays as it is.
    if (game.playerObject == -1) {
        g_DebugConsole.Output("If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n");
        return;
    }
    if (!Object_Exists(game.playerObject)) {
        g_DebugConsole.Output("Could not find the provided player object: %d.\n", game.playerObject);
        return;
    }
    CInstance* instance = g_RunRoom->CreateInstanceOnLayer(0, 0, layer, game.playerObject);
    if (instance == nullptr) return;
    if (!Managed(instance)) return RaiseScriptError("Player objects must be managed when running multiplayer games.");
    game.playerInstances[player] = instance->i_id;
    const RollbackPlayerInfo* info = InfoOf(player);
    std::string name;
    if (!PlayerName(player, info, &name)) return;
    instance->SetMemberString("player_name", name.c_str(), VALUE_FLAGS_ALL);
    instance->SetMemberReal("player_id", player, VALUE_FLAGS_ALL);
    instance->SetMemberBool("player_local", player == game.localPlayerId, VALUE_FLAGS_ALL);
    instance->SetMemberString("player_avatar_url", info != nullptr ? info->avatarUrl.c_str() : "", VALUE_FLAGS_ALL);
    instance->SetMemberReal("player_avatar_sprite", info != nullptr ? info->avatarSprite : 0, VALUE_FLAGS_ALL);
    instance->SetMemberString("player_type", info != nullptr && info->guest ? "Guest" : "User", VALUE_FLAGS_ALL);
    instance->SetMemberString("player_user_id", info != nullptr ? info->userId.c_str() : "", VALUE_FLAGS_ALL);
    // The value stays undefined unless a valid record came in through OnPrefs, so player_prefs is
    // set on the instance either way.
    RValue prefs;
    Value_InitUndefined(&prefs);
    if (const auto found = game.playerPrefs.find(player); found != game.playerPrefs.end() && found->second.valid != 0)
        RollbackPrefs_ToValue(&found->second, &prefs);
    instance->SetMemberValue("player_prefs", &prefs, VALUE_FLAGS_ALL);
    Value_Free(&prefs);
    // These run after the members are set, so pre-create and create code can already read
    // player_id, player_local and the rest. The created flag goes on between the two events.
    PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0);
    instance->m_Instflags |= INSTANCE_CREATED;
    PerformEvent_Safe(instance, instance, EVENT_CREATE, 0);
}

void Rollback_CreatePlayerObjects()
{
    g_DebugConsole.Output("Creating %d player objects in room.\n", int32_t(g_RollbackGame.playerInstances.size()));
    CLayer* layer = PlayerLayer();
    if (layer == nullptr) return;
    // The player numbers are copied first because creating a player writes to playerInstances and
    // runs script events, which must not disturb a loop over the map itself.
    std::vector<int32_t> players;
    for (const auto& [player, instance] : g_RollbackGame.playerInstances) players.push_back(player);
    for (int32_t player : players) Rollback_CreatePlayerObject(layer, player);
}

// Ends the session and returns the record to its state before a game. It must not run inside a
// session callback, since it destroys the session; Rollback_FrameDriver calls it before polling.
void ResetGame()
{
    g_DebugConsole.Output("Resetting the game state\n");
    if (g_RollbackSession != nullptr) RollbackSession_Destroy(g_RollbackSession);
    g_RollbackSession = nullptr;
    RollbackGame& game = g_RollbackGame;
    // Set again so that the next game creates its players on its first running frame.
    game.playersPending = true;
    game.startEventSent = game.gameCreated = game.resetRequested = game.playerInfoKnown = game.gameRunning = game.lateJoin = false;
    game.playerCount = 0;
    game.playerInstances.clear();
    game.playerInfos.clear();
    game.playerPrefs.clear();
    game.localPlayerId = -1;
    game.randomSeed = 0;
    game.gameMode = ROLLBACK_MODE_NONE;
    game.usePlayerPrefs = false;
    game.defaultPrefs = RollbackPrefsRecord{};
    game.currentFrame = 0;
    game.eventId = 0;
    SetEventParam(nullptr);
    // Takes back what a session put on the frame loop: the body hook, the deferred destruction of
    // managed instances and, below, the lock on reseeding.
    Run_SetFrameBodyHook(nullptr, nullptr);
    Run_SetDeferManagedDestroy(false);
    Rollback_ClearInputs();
    g_RandomSeedReadOnly = false;
}

// The game's part of a frame between the poll and the drawing.
void RunGameLogic(void* context)
{
    RollbackGame& game = g_RollbackGame;
    Run_IOStep(context);
    // Until the session reports that the game runs, the room still steps, but outside the
    // synchronized frames and with managed objects locked, so the managed state cannot drift
    // before the start.
    if (!game.gameRunning) {
        const ManagedLock lock(kLockBeforeStart);
        Run_StepGame(context);
        return;
    }
    // The flag is set before the event, so it is sent once per game. If the event asks for a room
    // change, the logic ends here with playersPending still set, and the players are created on a
    // later frame.
    if (!game.startEventSent) {
        game.startEventSent = true;
        RunStartEvent(true, game.lateJoin);
        if (g_NewRoom != kNewRoomNone) return;
    }
    if (game.playersPending) {
        game.playersPending = false;
        Rollback_CheckManagedReferences();
        // A late joiner creates no players here.
        if (!game.lateJoin) Rollback_CreatePlayerObjects();
    }
    // Without a local player there is no input to add, so the frame advances on the session's
    // inputs alone.
    if (game.localPlayerId == -1) {
        Rollback_SyncAndAdvance();
        return;
    }
    const uint8_t* input = Rollback_CollectLocalInput();
    // When the session refuses the input, the game does not advance in this call; the driver still
    // draws, and the next frame tries again.
    if (RollbackSession_AddLocalInput(game.localPlayerId, input, Rollback_GetInputRecordSize()) == ROLLBACK_OK) Rollback_SyncAndAdvance();
}

void ReadBlock(IBuffer& buffer, void* out, int32_t size)
{
    // A size of zero or less reads nothing and leaves the target as it was, which is why callers
    // set their variables to zero first.
    if (size > 0) buffer.ReadBlock(out, 1, size);
}

// The summary the session prints beside a state's bytes.
void RollbackState_PrintSummary(const uint8_t* state, int32_t length)
{
    // The buffer reads the caller's bytes in place and does not own them; the cast only fits the
    // constructor.
    IBuffer buffer(const_cast<uint8_t*>(state), length, BUFFER_FIXED, 1, false);
    // The reads follow the order SaveGameState writes: frame, room, instances, previous inputs,
    // random state. A change of layout there must be made here and in LoadGameState too.
    uint64_t frame = 0;
    int32_t room = 0;
    ReadBlock(buffer, &frame, 8);
    ReadBlock(buffer, &room, 4);
    g_DebugConsole.Output("** state summary **\n");
    g_DebugConsole.Output("current frame: %d, current room: %d\n", int32_t(frame), room);
    g_DebugConsole.Output("size: %d bytes\n\n", length);
    std::vector<CInstance*> instances;
    if (!RollbackState_ReadDetachedInstances(&buffer, &instances)) return;
    g_DebugConsole.Output("number of instances: %d\n", int32_t(instances.size()));
    for (const CInstance* instance : instances)
        g_DebugConsole.Output("- %s, x: %4f, y: %4f\n", instance->m_object != nullptr ? instance->m_object->m_name : "", double(instance->i_x),
                              double(instance->i_y));
    g_DebugConsole.Output("\n");
    // The size comes from the current input buffers, not from the state, so the state must have
    // been saved with buffers of the same size.
    std::vector<uint8_t> inputs(static_cast<size_t>(Rollback_GetPreviousInputsSize()));
    ReadBlock(buffer, inputs.data(), int32_t(inputs.size()));
    g_DebugConsole.Output("\ninput data:\n");
    for (uint8_t byte : inputs) g_DebugConsole.Output("%02x ", byte);
    g_DebugConsole.Output("\n");
    RandomState random{};
    ReadBlock(buffer, &random, int32_t(sizeof random));
    g_DebugConsole.Output("random state:\n");
    g_DebugConsole.Output("seed: %d\n", int32_t(random.seed));
    g_DebugConsole.Output("index: %d\n", int32_t(random.index));
    g_DebugConsole.Output("state: ");
    for (uint32_t word : random.state) g_DebugConsole.Output("%04x ", word);
    g_DebugConsole.Output("\n");
    RollbackState_DeleteDetachedInstances(&instances);
}

// A copy of the bytes into a new memory-manager block.
uint8_t* CopyBlock(const uint8_t* data, int32_t length)
{
    // At least one byte is allocated, so an empty input still gives a block that can be handed on
    // and freed like the others.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(length > 0 ? length : 1)));
    if (length > 0) std::memcpy(block, data, size_t(length));
    return block;
}

// The callbacks through which the session works on the game. Blocks handed back through out
// pointers come from MEM_ALLOC, matching FreeMemory, and so must those of a new callback.
class QNSessionListener final : public SessionListener {
public:
    // Writes the state in a fixed order: 8 bytes of frame, 4 of room, the instances, the previous
    // inputs and the random state. The instance writer also fills the id list that LoadGameState
    // later gets back beside the bytes.
    bool SaveGameState(uint8_t** state, int32_t* length, int32_t** idList, int32_t* idListLength) override
    {
        IBuffer buffer(128, BUFFER_GROW, 1);
        const uint64_t frame = g_RollbackGame.currentFrame;
        const int32_t room = g_RoomIndex;
        buffer.WriteBlock(&frame, 8, 1);
        buffer.WriteBlock(&room, 4, 1);
        // The instances start at byte 12, after frame and room. If the position is 512 once they
        // are written, stateBytes becomes 512 - 12 = 500, the share of the instances alone.
        const uint32_t instancesAt = buffer.m_Position;
        int32_t count = 0;
        RollbackState_WriteInstances(&buffer, idList, idListLength, &count);
        if (g_RollbackSession != nullptr) {
            g_RollbackSession->stateBytes = int32_t(buffer.m_Position - instancesAt);
            g_RollbackSession->stateInstances = count;
        }
        buffer.WriteBlock(Rollback_GetPreviousInputs(), 1, Rollback_GetPreviousInputsSize());
        // Saves whichever generator is live. That is the game's own between GameRandom's Enter and
        // Leave, the span in which the driver polls and advances the session.
        RandomState random;
        Random_SaveState(&random);
        buffer.WriteBlock(&random, int32_t(sizeof random), 1);
        *length = int32_t(buffer.m_UsedSize);
        *state = CopyBlock(buffer.m_pData, *length);
        return true;
    }
    bool CompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength) override
    {
        IBuffer buffer(CopyBlock(data, length), length, BUFFER_FIXED, 1, true);
        // TakeResult gets the pointer to the length, not its value, so it sees the length that
        // Compress has just written.
        return TakeResult(buffer.Compress(0, length, outLength), out, outLength);
    }
    // Restores a saved state. With an id list the instances are read into the room as it stands; a
    // null list means a full load, which first switches to the state's room and clears its managed
    // instances. When reading the instances fails, the frame number, and on a full load the room,
    // have already changed.
    bool LoadGameState(const uint8_t* state, int32_t length, const int32_t* idList, int32_t idListLength) override
    {
        IBuffer buffer(const_cast<uint8_t*>(state), length, BUFFER_FIXED, 1, false);
        uint64_t frame = 0;
        int32_t room = 0;
        ReadBlock(buffer, &frame, 8);
        ReadBlock(buffer, &room, 4);
        g_RollbackGame.currentFrame = frame;
        // The frame loop's copy of the frame number must follow currentFrame; OnGameRunning and
        // Rollback_SyncAndAdvance keep the two equal in the same way.
        Run_SetRollbackFrame(frame);
        if (idList == nullptr) LoadWholeRoom(room);
        if (!RollbackState_ReadInstances(&buffer, idList, idListLength)) return false;
        ReadBlock(buffer, Rollback_GetPreviousInputs(), Rollback_GetPreviousInputsSize());
        RandomState random{};
        ReadBlock(buffer, &random, int32_t(sizeof random));
        // Restored last, so random numbers drawn during a room switch or while instances are read
        // do not shift the game's sequence.
        Random_RestoreState(&random);
        return true;
    }
    bool DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength) override
    {
        IBuffer buffer(CopyBlock(data, length), length, BUFFER_FIXED, 1, true);
        return TakeResult(buffer.Decompress(outLength), out, outLength);
    }
    bool LogGameState(const char*, const uint8_t* state, int32_t length) override
    {
        g_DebugConsole.Output("--------------------------\n");
        RollbackState_PrintSummary(state, length);
        g_DebugConsole.Output("\n");
        // Breaks the line after each 32nd byte: at i = 31, (31 + 1) % 32 is 0.
        for (int32_t i = 0; i < length; ++i) g_DebugConsole.Output((i + 1) % 32 == 0 ? "%02x \n" : "%02x ", state[i]);
        g_DebugConsole.Output("\n--------------------------\n");
        return false;
    }
    // Answers true whatever the diff finds; the result does not tell whether the states are equal.
    bool CompareGameStates(const uint8_t* base, int32_t baseLength, const uint8_t* other, int32_t otherLength) override
    {
        RollbackDiff context;
        RollbackState_Diff(&context, base, baseLength, other, otherLength);
        return true;
    }
    void* AllocateMemory(int32_t size) override { return MEM_ALLOC(size_t(size > 0 ? size : 1)); }
    void FreeMemory(void* block) override { MEM_FREE(block); }
    bool AdvanceFrame() override { return Rollback_SyncAndAdvance(); }
    bool OnEvent(RollbackEvent* event) override;
    // The start waits until each known player has info and a real avatar. A 1 by 1 sprite counts
    // as still loading, a 64 by 64 one as ready. With no players the answer is true, and once the
    // game runs the avatars no longer matter.
    bool IsReady() override
    {
        if (g_RollbackGame.gameRunning) return true;
        for (const auto& [player, instance] : g_RollbackGame.playerInstances) {
            const RollbackPlayerInfo* info = InfoOf(player);
            const CSprite* sprite = info != nullptr ? Sprite_Get(info->avatarSprite) : nullptr;
            if (sprite == nullptr || (sprite->m_width == 1 && sprite->m_height == 1)) return false;
        }
        return true;
    }

private:
    // Takes over the result and frees it on both paths; the session gets a copy in a block of its
    // own. A null or empty result counts as failure and leaves the out pointer unset.
    static bool TakeResult(uint8_t* result, uint8_t** out, int32_t* outLength)
    {
        if (result == nullptr || *outLength <= 0) {
            MEM_FREE(result);
            return false;
        }
        *out = CopyBlock(result, *outLength);
        MEM_FREE(result);
        return true;
    }
    // A full load starts from the state's room without managed instances.
    static void LoadWholeRoom(int32_t room)
    {
        if (room != g_RoomIndex) Run_RoomSwitch(room);
        // Removed even when the room stays the same, so the instances read from the state do not
        // end up beside the ones already there.
        if (g_RunRoom != nullptr) g_RunRoom->RemoveManagedInstances();
    }
};

// Holds no state of its own, so one object can serve one session after another.
QNSessionListener s_listener;

// Turns a connected session into a running game. Players get entries with -1, meaning known but
// without an instance; Rollback_CreatePlayerObjects later walks these entries. In a sync test with
// two players, entries 0 and 1 are made.
void OnGameRunning()
{
    RollbackGame& game = g_RollbackGame;
    if (!game.lateJoin) game.playerInstances[game.localPlayerId] = -1;
    if (game.gameMode == ROLLBACK_MODE_SYNCTEST)
        for (int32_t i = 0; i < game.playerCount; ++i) game.playerInstances[i] = -1;
    // In these two modes the buffers are sized here from playerCount; elsewhere OnPlayerInfo does
    // it when the count arrives.
    if (game.gameMode == ROLLBACK_MODE_SINGLE || game.gameMode == ROLLBACK_MODE_SYNCTEST) Rollback_ResizeInputBuffers(game.playerCount);
    game.gameRunning = true;
    Run_SetRollbackFrame(game.currentFrame);
    // A late joiner keeps its generator and images: the state it loads brings its own random
    // state, which a new seed would overwrite.
    if (game.lateJoin) return;
    // Starts the sequence afresh, so numbers drawn while waiting for the start have no effect on
    // the game.
    Random_SetSeed(uint32_t(game.randomSeed));
    // Images start at 0 however long the wait was, so the time spent waiting does not show in the
    // managed state.
    for (CInstance* instance : RoomInstances())
        if (Managed(instance) && Live(instance)) instance->i_imageindex = 0;
}

void OnChat(const RollbackEvent* event, ZBObjectBase* param)
{
    // One byte longer than the payload and filled with zeros, so the text ends properly even when
    // the message uses all its bytes.
    char text[ROLLBACK_CHAT_BYTES + 1] = {};
    std::memcpy(text, event->chat.text, ROLLBACK_CHAT_BYTES);
    // The fixed words of the longer form take 43 characters and two numbers at most 22, so with
    // the terminator 66 of the 96 extra bytes are needed and a full message is not cut.
    char line[ROLLBACK_CHAT_BYTES + 96];
    if (event->chat.target == -1)
        std::snprintf(line, sizeof line, "Received chat message from player %d to everyone: \"%s\".", event->chat.player, text);
    else
        std::snprintf(line, sizeof line, "Received chat message from player %d to %d: \"%s\".", event->chat.player, event->chat.target, text);
    g_DebugConsole.Output("%s\n", line);
    if (g_RollbackGame.displayEvents) Rollback_Notify(line);
    param->SetMemberString("message", text, VALUE_FLAGS_ALL);
    param->SetMemberReal("from", event->chat.player, VALUE_FLAGS_ALL);
    param->SetMemberReal("to", event->chat.target, VALUE_FLAGS_ALL);
}

void OnPrefs(const RollbackEvent* event, ZBObjectBase* param)
{
    const int32_t player = event->prefs.player;
    g_DebugConsole.Output("Preferences set for player %d.\n", player);
    RollbackPrefsRecord record{};
    record.valid = 1;
    // The length comes with the event, so it is limited before the copy: -5 becomes 0, and a value
    // above ROLLBACK_PREFS_DATA_BYTES becomes that limit.
    record.length = std::min(std::max(event->prefs.length, 0), ROLLBACK_PREFS_DATA_BYTES);
    std::memcpy(record.data, event->prefs.data, size_t(record.length));
    // Replaces the player's earlier record. Rollback_CreatePlayerObject reads it from here, so an
    // instance created later, for instance after a room change, gets these preferences.
    g_RollbackGame.playerPrefs[player] = record;
    RValue value;
    Value_InitUndefined(&value);
    RollbackPrefs_ToValue(&record, &value);
    param->SetMemberValue("preferences", &value, VALUE_FLAGS_ALL);
    Value_Free(&value);
    param->SetMemberReal("player_id", player, VALUE_FLAGS_ALL);
}

// A text of the event record from `offset` bytes into its payload, cut at
// the record's end when its terminator is missing.
std::string EventText(const RollbackEvent* event, size_t offset)
{
    const char* text = reinterpret_cast<const char*>(event->raw) + offset;
    // The offset must not exceed the size of raw, because the unsigned subtraction would wrap to a
    // huge limit.
    return std::string(text, strnlen(text, sizeof event->raw - offset));
}

void SetPlayerId(ZBObjectBase* param, int32_t player) { param->SetMemberReal("player_id", player, VALUE_FLAGS_ALL); }

void OnDisconnected(int32_t player)
{
    g_DebugConsole.Output("Disconnected from player %u.\n", uint32_t(player));
    auto& instances = g_RollbackGame.playerInstances;
    if (const auto found = instances.find(player); found != instances.end()) {
        // An entry of -1 has no instance to destroy, but it still has to go, or the next room
        // would create an object for the absent player.
        if (found->second != -1) Instance_Destroy(nullptr, nullptr, found->second, true);
        // Erased by key, not through the iterator, which would be stale if code run by the
        // destruction had changed the map.
        instances.erase(player);
    }
    Rollback_SetPlayerStatus(player, "DISCONNECTED");
}

// Takes the player's own number, the player count and the start frame from the first three words,
// then passes the stored settings on to the session and sizes the input buffers for the count.
void OnPlayerInfo(const RollbackEvent* event)
{
    RollbackGame& game = g_RollbackGame;
    const int32_t player = event->words[0], count = event->words[1], startFrame = event->words[2];
    g_DebugConsole.Output("Server says you are player %d of total %d players.\n", player, count);
    Random_SetSeed(uint32_t(game.randomSeed));
    game.currentFrame = 0;
    // A negative start frame means a normal start at frame 0. With 600, the game is marked as a
    // late join and counts on from frame 600.
    if (startFrame >= 0) {
        game.lateJoin = true;
        game.currentFrame = uint64_t(startFrame);
    }
    game.localPlayerId = player;
    game.playerCount = count;
    game.playerInfoKnown = true;
    RollbackSession_SetFrameDelay(game.frameDelay);
    RollbackSession_SetExtraLatency(game.extraLatency);
    if (game.usePlayerPrefs && game.defaultPrefs.valid != 0) RollbackSession_SetPlayerPrefs(game.defaultPrefs.data, uint32_t(game.defaultPrefs.length));
    Rollback_ResizeInputBuffers(count);
}

// The session is over: its text is shown and the game resets at the next
// frame, as rollback_leave_game does.
void OnSessionEnded(const char* format, const std::string& text, bool leave)
{
    g_DebugConsole.Output(format, text.c_str());
    Rollback_Notify(text.c_str());
    // Managed mode ends at once here, while the rest of the clean-up waits for the reset.
    if (leave) Rollback_SetManagedMode(false);
    Rollback_RequestReset();
}

void OnPlayerJoined(int32_t player)
{
    g_DebugConsole.Output("Player %d joined the game.\n", player);
    if (CLayer* layer = PlayerLayer()) Rollback_CreatePlayerObject(layer, player);
}

// Codes 1003 and 1005 run no rollback event; the rest (unknown codes too)
// leave `param` as the event's struct.
bool HandleEvent(const RollbackEvent* event, ZBObjectBase* param)
{
    // A player number only for codes whose payload starts with one; for time sync the same word is
    // a number of frames, and the chat and preferences handlers read their own fields instead.
    const int32_t player = event->words[0];
    switch (event->code) {
    case ROLLBACK_EVENT_CONNECTED:
        g_DebugConsole.Output("Connected to player %d.\n", player);
        // Known, but without an instance until the player objects are created.
        g_RollbackGame.playerInstances[player] = -1;
        SetPlayerId(param, player);
        break;
    case ROLLBACK_EVENT_SYNCHRONIZING: {
        const int32_t count = event->words[1], total = event->words[2];
        // Printed for the first step alone: with a total of 5 it shows 100 * 1 / 5 = 20%. A total
        // of 0 shows 0% instead of dividing by it.
        if (count == 1) g_DebugConsole.Output("Synchronizing with player %d, progress: %d%%\n", player, total != 0 ? 100 * count / total : 0);
        SetPlayerId(param, player);
        param->SetMemberReal("count", count, VALUE_FLAGS_ALL);
        param->SetMemberReal("total", total, VALUE_FLAGS_ALL);
        break;
    }
    case ROLLBACK_EVENT_SYNCHRONIZED:
        g_DebugConsole.Output("Synchronized with player %d.\n", player);
        SetPlayerId(param, player);
        break;
    case ROLLBACK_EVENT_RUNNING:
        g_DebugConsole.Output("Game is running! You are player %u.\n", uint32_t(g_RollbackGame.localPlayerId));
        OnGameRunning();
        return false;
    case ROLLBACK_EVENT_DISCONNECTED:
        OnDisconnected(player);
        SetPlayerId(param, player);
        break;
    case ROLLBACK_EVENT_TIMESYNC:
        // Turns frames to wait into a time on the microsecond clock: 3 frames at 60 per second
        // give 3 * 1000000 / 60 = 50000. Until then the driver polls but neither steps nor draws.
        g_RollbackGame.waitUntil = Timing_GetTime() + int64_t(double(event->words[0]) * 1000000.0 / Timing_GetFPS(&g_GameTiming));
        return false;
    case ROLLBACK_EVENT_INTERRUPTED:
        g_DebugConsole.Output("Connection to player %u interrupted, timeout: %d\n", uint32_t(player), event->words[1]);
        Rollback_SetPlayerStatus(player, "INTERRUPTED");
        SetPlayerId(param, player);
        param->SetMemberReal("timeout", event->words[1], VALUE_FLAGS_ALL);
        break;
    case ROLLBACK_EVENT_RESUMED:
        g_DebugConsole.Output("Connection to player %u resumed.\n", uint32_t(player));
        Rollback_SetPlayerStatus(player, "RESUMED");
        SetPlayerId(param, player);
        break;
    case ROLLBACK_EVENT_GAME_FULL: g_DebugConsole.Output("Game is full!\n"); break;
    case ROLLBACK_EVENT_PLAYER_INFO:
        OnPlayerInfo(event);
        SetPlayerId(param, player);
        param->SetMemberReal("num_players", event->words[1], VALUE_FLAGS_ALL);
        break;
    case ROLLBACK_EVENT_VERSION_UNSUPPORTED: g_DebugConsole.Output("Client version unsupported\n"); break;
    case ROLLBACK_EVENT_PROTOCOL_UNSUPPORTED: OnSessionEnded("Unsupported protocol version. Error: %s\n", EventText(event, 1), false); break;
    case ROLLBACK_EVENT_GAME_ENDED: OnSessionEnded("The game has ended. Error: %s\n", EventText(event, 0), true); break;
    case ROLLBACK_EVENT_CHAT: OnChat(event, param); break;
    case ROLLBACK_EVENT_PLAYER_PREFS: OnPrefs(event, param); break;
    case ROLLBACK_EVENT_LATENCY_TOO_HIGH: g_DebugConsole.Output("Latency too high, not allowed to join game.\n"); break;
    case ROLLBACK_EVENT_PLAYER_JOINED: OnPlayerJoined(player); break;
    default: break;
    }
    return true;
}

// Handles a session event first and tells the scripts second, so their event code already sees the
// updated g_RollbackGame.
bool QNSessionListener::OnEvent(RollbackEvent* event)
{
    ZBObjectBase* param = Rollback_NewStruct();
    bool runsEvent;
    {
        // Handling can run script code, such as a new player's create event, before SetEventParam
        // makes the struct a root; the guard keeps it alive until then.
        GCRootGuard guard(param);
        runsEvent = HandleEvent(event, param);
    }
    if (!runsEvent) return true;
    // Set together with the struct right before the event, so rollback_event_id and
    // rollback_event_param describe the same event even if handling ran others.
    g_RollbackGame.eventId = event->code;
    SetEventParam(param);
    PerformEvent_All(EVENT_OTHER, ROLLBACK_EVENT_SESSION);
    return true;
}

} // namespace

SessionListener* Rollback_GetListener() { return &s_listener; }

// One frame of a session: reset if asked, poll, logic, draw, collect. Polling comes before the
// logic, so events and re-run frames are dealt with before new input is added.
void Rollback_FrameDriver(void* context)
{
    RollbackGame& game = g_RollbackGame;
    // Done before anything touches the session, and it uses up the whole frame.
    if (game.resetRequested) return ResetGame();
    if (g_RollbackSession == nullptr) return;
    GameRandom random;
    random.Enter();
    Run_FrameStart();
    RollbackSession_Poll();
    bool waiting = false;
    // Zero means no wait. Once the time has passed, the field is cleared and this same frame runs
    // as usual.
    if (game.waitUntil > 0) {
        waiting = Timing_GetTime() < game.waitUntil;
        if (!waiting) game.waitUntil = 0;
    }
    if (!waiting) {
        RunGameLogic(context);
        // Drawing is not repeated when frames are run again, so its random numbers must come from
        // the free generator; otherwise they would shift the game's sequence.
        random.Leave();
        {
            const ManagedLock lock(kLockDraw);
            Run_Draw(context);
        }
        // Pairs with the Leave at the end, which would otherwise store the free generator as the
        // game's.
        random.Enter();
    }
    Run_Collect(context);
    random.Leave();
}

// Runs one game frame on synchronized inputs, for both the driver and the session's AdvanceFrame
// callback. False means that the frame was not completed and the session was not told to advance.
bool Rollback_SyncAndAdvance()
{
    RollbackGame& game = g_RollbackGame;
    if (RollbackSession_SynchronizeInputs(Rollback_GetSyncedInputs(), Rollback_GetSyncedInputsSize(), nullptr) != ROLLBACK_OK) return false;
    Rollback_ApplySyncedInputs();
    Run_StepGame(Run_GetFrameContext());
    // A step may have asked for a reset, for example by leaving the game; the frame number must
    // then stay where it is.
    if (game.resetRequested) return false;
    if (g_NewRoom != kNewRoomNone) {
        // A room change needs the session's agreement for this frame. Without it the request is
        // dropped and the frame number is not raised, so the frame runs again and may ask once
        // more.
        if (RollbackSession_SyncOnFrame(1) != ROLLBACK_OK) {
            g_DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n", long(game.currentFrame), g_NewRoom);
            g_NewRoom = kNewRoomNone;
            return false;
        }
        g_DebugConsole.Output("Success sync_on_frame: %ld, change room to %d.\n", long(game.currentFrame), g_NewRoom);
    }
    // Raised before the room change, so a change asked for in frame 120 builds the new room, its
    // players and its start event as part of frame 121.
    game.currentFrame += 1;
    Run_SetRollbackFrame(game.currentFrame);
    Run_SetConfirmedFrame(RollbackSession_GetConfirmedFrame());
    if (g_NewRoom != kNewRoomNone) {
        if (Run_ApplyRoomChange()) return false;
        Rollback_CheckManagedReferences();
        // The map still holds the players from the old room; each gets a new instance whose id
        // replaces the old one. Here the players exist before the start event, whereas on the
        // first start the event comes first.
        Rollback_CreatePlayerObjects();
        RunStartEvent(false, false);
    }
    // Told last, when frame number, room and players all belong to the new frame.
    RollbackSession_AdvanceFrame();
    return true;
}

// Only marks the reset, because it can be called from within a session callback, where destroying
// the session would pull it from under its own caller. The game counts as stopped at once.
void Rollback_RequestReset()
{
    g_RollbackGame.resetRequested = true;
    g_RollbackGame.gameRunning = false;
}

void Rollback_Notify(const char*) {}

void Rollback_SetPlayerStatus(int32_t player, const char* status)
{
    // Looked up with find because [] would add an empty info for an unknown player, and PlayerName
    // would then take its empty name as real.
    if (const auto found = g_RollbackGame.playerInfos.find(player); found != g_RollbackGame.playerInfos.end()) found->second.status = status;
}

void Rollback_SetManagedMode(bool on)
{
    g_RollbackSessionActive = on;
    g_RollbackSessionRunning = on;
    if (on) Collision_ExcludeManagedInstances();
    else Collision_IncludeManagedInstances();
}

// The struct is returned without a root; the caller has to root it, as OnEvent does with a guard,
// before script code can run.
ZBObjectBase* Rollback_NewStruct()
{
    RValue value;
    Value_InitObject(&value, ObjectBase_Allocate(0, 0, OBJECT_KIND_STRUCT));
    Struct_MakePlain(&value);
    return value.obj;
}

// Serializes into a growing buffer first and touches the record only if the result fits; exactly
// ROLLBACK_PREFS_DATA_BYTES bytes still fit.
bool RollbackPrefs_FromValue(RollbackPrefsRecord* record, const RValue* value)
{
    IBuffer buffer(64, BUFFER_GROW, 1);
    RollbackSerializer context;
    RollbackState_WriteValue(&context, &buffer, nullptr, value);
    if (buffer.m_UsedSize > uint32_t(ROLLBACK_PREFS_DATA_BYTES)) {
        RaiseScriptError("Player preferences take %u bytes, more than the %d a player's preferences can hold.", buffer.m_UsedSize,
                         ROLLBACK_PREFS_DATA_BYTES);
        return false;
    }
    record->valid = 1;
    record->length = int32_t(buffer.m_UsedSize);
    std::memcpy(record->data, buffer.m_pData, buffer.m_UsedSize);
    return true;
}

// Does not look at the valid field, so callers check it or fill the record themselves. They also
// initialize the output value beforehand.
void RollbackPrefs_ToValue(const RollbackPrefsRecord* record, RValue* out)
{
    IBuffer buffer(const_cast<uint8_t*>(record->data), record->length, BUFFER_FIXED, 1, false);
    RollbackDeserializer context;
    RollbackState_ReadValue(&context, &buffer, nullptr, nullptr, out);
}

// Adds the player or overwrites an existing entry, with a name such as "player 2" and an avatar
// that starts as a placeholder.
void Rollback_AddPlayerInfo(int32_t player, bool guest)
{
    RollbackPlayerInfo& info = g_RollbackGame.playerInfos[player];
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
    info.avatarSprite = Sprite_CreateNew(nullptr, false);
    Sprite_MakePlaceholder(info.avatarSprite);
}

// Answers a struct even on failure, just without members, so callers never get null. With two
// players, 0 and 1 are in range and 2 raises the error.
ZBObjectBase* Rollback_GetPlayerInfo(int32_t player)
{
    ZBObjectBase* object = ObjectBase_Allocate(0, 0, OBJECT_KIND_STRUCT);
    if (player < 0 || player >= g_RollbackGame.playerCount) {
        RaiseScriptError("Info player_id %d is out of range.", player);
        return object;
    }
    const RollbackPlayerInfo* info = InfoOf(player);
    std::string name;
    if (!PlayerName(player, info, &name)) return object;
    object->SetMemberString("player_name", name.c_str(), VALUE_FLAGS_ALL);
    object->SetMemberString("player_avatar_url", info != nullptr ? info->avatarUrl.c_str() : "", VALUE_FLAGS_ALL);
    object->SetMemberInt("player_avatar_sprite", info != nullptr ? info->avatarSprite : 0, VALUE_FLAGS_ALL);
    object->SetMemberString("player_type", info != nullptr && info->guest ? "Guest" : "User", VALUE_FLAGS_ALL);
    object->SetMemberString("player_user_id", info != nullptr ? info->userId.c_str() : "", VALUE_FLAGS_ALL);
    return object;
}

// Finds the first parameter that begins with the key and contains an equals sign, and answers what
// follows the first such sign: "key=a=b" gives "a=b". A match without the sign is passed over. An
// empty result can mean either no match or an empty value.
std::string CommandLine_GetValue(const char* key)
{
    const size_t keyLength = std::strlen(key);
    for (int32_t n = 1; n < Param_GetCount(); ++n) {
        const char* parameter = Param_GetString(n);
        if (parameter == nullptr || std::strncmp(parameter, key, keyLength) != 0) continue;
        if (const char* equals = std::strchr(parameter, '='); equals != nullptr) return equals + 1;
    }
    return "";
}

namespace {

bool ResultInt64(RValue* out, int64_t value)
{
    // Releases what the output held before its fields are overwritten directly.
    Value_Free(out);
    out->flags = 0;
    out->i64 = value;
    out->kind = VALUE_INT64;
    return true;
}

bool GV_RollbackCurrentFrame(CInstance*, int32_t, RValue* out) { return ResultInt64(out, int64_t(g_RollbackGame.currentFrame)); }

bool GV_RollbackConfirmedFrame(CInstance*, int32_t, RValue* out)
{
    // -1 tells scripts that there is no session, as a frame number would start at 0.
    return ResultInt64(out, g_RollbackSession != nullptr ? RollbackSession_GetConfirmedFrame() : -1);
}

bool GV_RollbackEventId(CInstance*, int32_t, RValue* out) { return ResultInt64(out, g_RollbackGame.eventId); }

bool GV_RollbackEventParam(CInstance*, int32_t, RValue* out)
{
    Value_Free(out);
    Value_InitObject(out, g_RollbackGame.eventParam);
    return true;
}

bool GV_RollbackGameRunning(CInstance*, int32_t, RValue* out)
{
    Value_Free(out);
    Value_InitBool(out, g_RollbackGame.gameRunning);
    return true;
}

bool GV_RollbackApiServer(CInstance*, int32_t, RValue* out)
{
    const std::string given = CommandLine_GetValue("api_env");
    // A value given on the command line wins over the stored environment.
    return Variable_ResultString(out, ("https://" + (given.empty() ? g_RollbackGame.apiEnvironment : given)).c_str());
}

} // namespace

// The getters read the current state at each access, so one registration serves across sessions
// and resets.
void Rollback_RegisterVariables()
{
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr);
}
