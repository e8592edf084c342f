// The rollback built-ins: configuring a game before it is created,
// creating, starting and leaving it, and reading each player's input, info
// and preferences.
#include "function/Function_Rollback.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/session.h"
#include "object/Instance.h"
#include "object/Instance_RollbackFrame.h"
#include "platform/Console.h"
#include "run/Run_Rollback.h"
#include "run/Run_Step.h"

namespace {

// The built-ins share two globals. This record holds the settings and the state of the game, and
// g_RollbackSession is tested for null wherever it may not have been made yet. Configuration calls
// write here, and the start functions below read the fields back when they set up a session.
RollbackGame& Game() { return g_RollbackGame; }

// The order rule: false, with the built-in's message, once a game exists.
bool BeforeCreation(const char* builtin)
{
    // gameCreated is set by both creating and joining, so either one closes the configuration
    // built-ins guarded by this check.
    if (!Game().gameCreated) return true;
    RaiseScriptError("%s must be called before rollback_create_game and rollback_join_game.", builtin);
    return false;
}

// Shared by rollback_create_game and rollback_join_game. From here on BeforeCreation fails, and
// the random seed is marked read-only.
void SwitchManagedModeOn()
{
    Rollback_SetManagedMode(true);
    Game().gameCreated = true;
    g_RandomSeedReadOnly = true;
}

// Null for a value of any other kind, which the two input definers take as nothing to define: they
// return without an error.
ZBObjectBase* StructArgument(const RValue* args, int32_t n)
{
    return Value_Kind(&args[n]) == VALUE_OBJECT ? args[n].obj : nullptr;
}

void F_RollbackUseManualStart(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // The flag is handed to the session in the call that starts it, so a change after that point
    // would not reach it; hence the order rule.
    if (BeforeCreation("rollback_use_manual_start")) Game().manualStart = true;
}

void F_RollbackUseLateJoin(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    if (BeforeCreation("rollback_use_late_join")) Game().lateJoinRequested = true;
}

void F_RollbackChat(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Only network mode has to wait for the player info; in the other modes the call goes straight
    // on to reading its arguments.
    if (Game().gameMode == ROLLBACK_MODE_NETWORK && !Game().playerInfoKnown)
        return RaiseScriptError("Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info event.");
    // No local backend carries chat: the arguments are only read.
    Arg_GetString(args, 0);
    if (argc > 1) Arg_GetInt32(args, 1);
}

void F_RollbackUsePlayerPrefs(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!BeforeCreation("rollback_use_player_prefs")) return;
    Game().usePlayerPrefs = true;
    // Without an argument preferences are switched on but the default record stays as it was;
    // while that record is not valid, SetDefaultPrefsFor skips it.
    if (argc > 0) RollbackPrefs_FromValue(&Game().defaultPrefs, &args[0]);
}

// Works between rollback_use_player_prefs and the start of the game. Depending on how far the game
// has come, the record goes to the defaults or straight to the session.
void F_RollbackSetPlayerPrefs(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!Game().usePlayerPrefs) return RaiseScriptError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (Game().gameRunning) return RaiseScriptError("rollback_set_player_prefs has to be called before rollback_start_game.");
    // Converted into a local record first, so a value that cannot be converted leaves the stored
    // defaults untouched.
    RollbackPrefsRecord record{};
    if (!RollbackPrefs_FromValue(&record, &args[0])) return;
    // With no session, or a network game whose player info is not known yet, the record is kept as
    // the default. SetDefaultPrefsFor passes it on when a session is started.
    if ((Game().gameMode == ROLLBACK_MODE_NETWORK && !Game().playerInfoKnown) || g_RollbackSession == nullptr) {
        Game().defaultPrefs = record;
        return;
    }
    if (RollbackSession_SetPlayerPrefs(record.data, uint32_t(record.length)) != ROLLBACK_OK)
        RaiseScriptError("rollback_set_player_prefs failed to set the preferences.");
}

void F_RollbackGetPlayerPrefs(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!Game().usePlayerPrefs) return RaiseScriptError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    // Without an argument the local player is meant.
    const int32_t player = argc > 0 ? Arg_GetInt32(args, 0) : Game().localPlayerId;
    // Until the network player info is known, the local player's preferences are answered from the
    // defaults, where rollback_set_player_prefs put them. Other players fall through to the table.
    if (Game().gameMode == ROLLBACK_MODE_NETWORK && !Game().playerInfoKnown && player == Game().localPlayerId && Game().defaultPrefs.valid != 0)
        return RollbackPrefs_ToValue(&Game().defaultPrefs, &result);
    // Looked up with find, so asking about an unknown player adds no entry. A missing or invalid
    // record leaves the result as the caller passed it.
    const auto found = Game().playerPrefs.find(player);
    if (found == Game().playerPrefs.end() || found->second.valid == 0) return;
    RollbackPrefs_ToValue(&found->second, &result);
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t object = Arg_GetInt32(args, 0);
    // Naming the object already in use is allowed even after creation, and may then still change
    // the layer name. With object 5 defined and a game created, 5 passes while 6 raises the error
    // and changes nothing.
    if (object != Game().playerObject && !BeforeCreation("rollback_define_player")) return;
    if (argc > 1 && Value_Kind(&args[1]) == VALUE_STRING) Game().playerLayerName = Arg_GetString(args, 1);
    Game().playerObject = object;
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!BeforeCreation("rollback_define_input")) return;
    if (ZBObjectBase* definition = StructArgument(args, 0)) Rollback_DefineInput(definition);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!BeforeCreation("rollback_define_mock_input")) return;
    // The player number is read as a real and cut towards zero, so 1.9 names player 1. The struct
    // is the second argument here, not the first.
    if (ZBObjectBase* definition = StructArgument(args, 1)) Rollback_DefineMockInput(int32_t(Arg_GetReal(args, 0)), definition);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // No order rule applies to this setting: it is stored at any time and also passed on at once
    // when a session exists. The latency and random input built-ins work the same way.
    Game().frameDelay = Arg_GetInt32(args, 0);
    if (g_RollbackSession != nullptr) RollbackSession_SetFrameDelay(Game().frameDelay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Game().extraLatency = Arg_GetInt32(args, 0);
    if (g_RollbackSession != nullptr) RollbackSession_SetExtraLatency(Game().extraLatency);
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Game().randomInput = Arg_GetBool(args, 0);
    if (g_RollbackSession != nullptr) RollbackSession_SetRandomInput(Game().randomInput);
}

// No argument means on; the argument count is tested first, so args is not read when it is empty.
void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) { Game().displayEvents = argc == 0 || Arg_GetBool(args, 0); }

// The console gets the line whatever the setting; the on-screen notice depends on
// rollback_display_events.
void Announce(const char* text)
{
    g_DebugConsole.Output("%s\n", text);
    if (Game().displayEvents) Rollback_Notify(text);
}

// Gives the default preferences to one player, or through the call without a player number when
// player is negative. Having no valid defaults counts as success, so false means that the session
// refused them and the error has been raised.
bool SetDefaultPrefsFor(int32_t player)
{
    const RollbackPrefsRecord& prefs = Game().defaultPrefs;
    if (prefs.valid == 0) return true;
    const int32_t result = player < 0 ? RollbackSession_SetPlayerPrefs(prefs.data, uint32_t(prefs.length))
                                      : RollbackSession_SetPlayerPrefsFor(prefs.data, uint32_t(prefs.length), player);
    if (result == ROLLBACK_OK) return true;
    RaiseScriptError("rollback_create_game failed to set the default player preferences.");
    return false;
}

// A second game releases the session of the first.
void NewSession()
{
    if (g_RollbackSession != nullptr) RollbackSession_Destroy(g_RollbackSession);
    g_RollbackSession = new RollbackSession;
    RollbackSession_Init(g_RollbackSession);
}

// Sets up a session in which one machine plays all the players. The session must exist and be
// started before its settings and players are added.
void StartSyncTest()
{
    RollbackGame& game = Game();
    Announce("Starting in local synctest mode, all events will fire twice.");
    NewSession();
    // The input record size is read here, which is why rollback_create_game defines the default
    // input before it calls this.
    RollbackSession_StartSyncTest(Rollback_GetListener(), game.playerCount, Rollback_GetInputRecordSize(), game.manualStart, game.usePlayerPrefs);
    RollbackSession_SetRandomInput(game.randomInput);
    Run_SetFrameBodyHook(&Rollback_FrameDriver, nullptr);
    Run_SetDeferManagedDestroy(true);
    game.localPlayerId = 0;
    for (int32_t i = 0; i < game.playerCount; ++i) {
        // The second argument is false for player 0, the local one set above, and true for the
        // others.
        Rollback_AddPlayerInfo(i, i != 0);
        // Players count from 0 in this loop but from 1 in the descriptor. Three players give {0,
        // 1}, {1, 2} and {1, 3}.
        const PlayerDescriptor player{i == 0 ? 0 : 1, i + 1};
        int32_t handle = 0;
        RollbackSession_AddPlayer(&player, &handle);
        // The preferences follow the player they belong to, and the first failure ends the loop,
        // so no further players are added.
        if (!SetDefaultPrefsFor(i)) return;
    }
}

// The same sequence as the sync test for one player, without the random input setting and the
// deferred destroy.
void StartSinglePlayer()
{
    RollbackGame& game = Game();
    Announce("Starting in single player mode.");
    NewSession();
    RollbackSession_StartSinglePlayer(Rollback_GetListener(), game.manualStart, game.usePlayerPrefs);
    Run_SetFrameBodyHook(&Rollback_FrameDriver, nullptr);
    game.localPlayerId = 0;
    Rollback_AddPlayerInfo(0, false);
    const PlayerDescriptor player{0, 1};
    int32_t handle = 0;
    RollbackSession_AddPlayer(&player, &handle);
    // -1 picks the call that takes no player number. The result can be dropped because nothing
    // follows, and a failure has already raised its error.
    SetDefaultPrefsFor(-1);
}

void F_RollbackCreateGame(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RollbackGame& game = Game();
    SwitchManagedModeOn();
    // Only a warning: creation continues. A call without an instance is not warned about.
    if (self != nullptr && (self->m_Instflags & INSTANCE_MANAGED) == 0)
        g_DebugConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    // An absent or empty command line value keeps the environment already set.
    if (const std::string environment = CommandLine_GetValue("api_env"); !environment.empty()) game.apiEnvironment = environment;
    game.playerCount = Arg_GetInt32(args, 0);
    if (game.playerCount < 1 || game.playerCount > 4)
        return RaiseScriptError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", game.playerCount);
    // The second argument asks for the sync test and counts as true when left out. So (3) gives
    // the sync test, (1, false) single player and (2, false) network mode, which ends in the error
    // below.
    game.gameMode = argc < 2 || Arg_GetBool(args, 1) ? ROLLBACK_MODE_SYNCTEST : game.playerCount == 1 ? ROLLBACK_MODE_SINGLE : ROLLBACK_MODE_NETWORK;
    if (argc > 2) Arg_GetString(args, 2);
    Rollback_DefineDefaultInput();
    if (game.gameMode == ROLLBACK_MODE_SYNCTEST) return StartSyncTest();
    if (game.gameMode == ROLLBACK_MODE_NETWORK) return RaiseScriptError("Multiplayer rollback is only supported in the tessarine target.");
    StartSinglePlayer();
}

// Answers false here, but still switches managed mode on and closes the configuration calls.
void F_RollbackJoinGame(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    SwitchManagedModeOn();
    g_DebugConsole.Output("Warning: You can only join multiplayer games in the tessarine target.\n");
    Result_SetBool(result, false);
}

void F_RollbackStartGame(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // Does nothing without a session or when the game already runs, so a repeated call is harmless
    // to the running game.
    if (g_RollbackSession != nullptr && !Game().gameRunning) RollbackSession_StartGame();
}

void F_RollbackLeaveGame(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    Rollback_SetManagedMode(false);
    Rollback_RequestReset();
}

// The player an input or info read names: argument 0, else the calling
// instance's "player_id"; -1 with the error raised when neither is there.
bool PlayerArgument(CInstance* self, int32_t argc, RValue* args, const char* what, const char* builtin, int32_t* player)
{
    // Checked before the arguments, so even an explicit player number is refused until the game
    // runs.
    if (!Game().gameRunning) {
        RaiseScriptError("Do not read player %s before the game has started. Call to %s().", what, builtin);
        return false;
    }
    if (argc > 0) {
        *player = Arg_GetInt32(args, 0);
        return true;
    }
    // A null self is treated like an instance that lacks the member: both end in the error below.
    const RValue* member = self != nullptr ? self->FindMember("player_id") : nullptr;
    if (member == nullptr) {
        RaiseScriptError("Could not find player_id on this instance, you need to pass it in to %s().", builtin);
        return false;
    }
    *player = int32_t(Value_ToReal(member));
    return true;
}

// Whatever the result held is released before it is overwritten; the two readers call this twice
// on the same result.
void ResultRollbackObject(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    Value_InitObject(&result, object);
}

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // Set to a null object first, so that a refused read still answers an object value. The info
    // read does the same.
    ResultRollbackObject(result, nullptr);
    int32_t player = -1;
    if (!PlayerArgument(self, argc, args, "input", "rollback_get_input", &player)) return;
    ResultRollbackObject(result, Rollback_GetInput(player, Game().gameMode == ROLLBACK_MODE_SYNCTEST));
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    ResultRollbackObject(result, nullptr);
    int32_t player = -1;
    if (!PlayerArgument(self, argc, args, "info", "rollback_get_info", &player)) return;
    ResultRollbackObject(result, Rollback_GetPlayerInfo(player));
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The null test comes first, so without a session the answer is false and no sync is tried.
    Result_SetBool(result, g_RollbackSession != nullptr && RollbackSession_SyncOnFrame(0) == ROLLBACK_OK);
}

// The functions above are local to this source, so this table is what ties them to their script
// names; a new built-in needs a row here.
const BuiltinRow kRollbackBuiltins[] = {
    {"rollback_use_manual_start", F_RollbackUseManualStart, 0},
    {"rollback_use_late_join", F_RollbackUseLateJoin, 0},
    {"rollback_chat", F_RollbackChat, 2},
    {"rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1},
    {"rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1},
    {"rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1},
    {"rollback_define_player", F_RollbackDefinePlayer, 1},
    {"rollback_define_input", F_RollbackDefineInput, 1},
    {"rollback_define_mock_input", F_RollbackDefineMockInput, 1},
    {"rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1},
    {"rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1},
    {"rollback_create_game", F_RollbackCreateGame, 1},
    {"rollback_join_game", F_RollbackJoinGame, 1},
    {"rollback_start_game", F_RollbackStartGame, 1},
    {"rollback_leave_game", F_RollbackLeaveGame, 1},
    {"rollback_get_input", F_RollbackGetInput, 1},
    {"rollback_get_info", F_RollbackGetInfo, 1},
    {"rollback_use_random_input", F_RollbackUseRandomInput, 1},
    {"rollback_display_events", F_RollbackDisplayEvents, 1},
    {"rollback_sync_on_frame", F_RollbackSyncOnFrame, 1},
};

} // namespace

void Rollback_RegisterFunctions() { Function_AddRows(kRollbackBuiltins); }
