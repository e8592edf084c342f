/*
 * Defines the multiplayer globals as constinit data, so code running during dynamic initialisation
 * already finds them set, with a null session and both flags false.
 */
#include "multiplayer/Multiplayer_StaticState.h"

constinit MultiplayerSessionRecord g_MultiplayerSession = {
    nullptr, -1, -1, {"", ""}, MULTIPLAYER_SESSION_MODE_NONE, {0, 1, 1, 0}, {},
};

constinit const char* const g_MultiplayerSessionStateNames[MULTIPLAYER_SESSION_STATE_COUNT] = {"DISCONNECTED", "INTERRUPTED", "RESUMED"};

constinit const char* g_PlatformServiceHosts[MULTIPLAYER_HOST_ENVIRONMENTS][2] = {{"", ""}, {"", ""}, {"", ""}};
constinit bool g_RandomSeedReadOnly = false;
constinit bool g_RollbackSessionActive = false;
