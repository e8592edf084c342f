/*
 * Announces and runs the registration routines of the built-in function families by walking one
 * constant table from top to bottom. Each row pairs a console line with up to three routines, and
 * a single loop prints the line and then calls the row's routines from left to right. The order of
 * the rows, and of the routines inside a row, is therefore the order of registration, so moving an
 * entry changes when its functions are registered.
 */
#include "run/Run_Builtins.h"

#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File.h"
#include "function/Function_Game.h"
#include "function/Function_GPU.h"
#include "function/Function_Graphics.h"
#include "function/Function_Interaction.h"
#include "function/Function_Math.h"
#include "function/Function_Misc.h"
#include "function/Function_Network.h"
#include "function/Function_Physics.h"
#include "function/Function_Resource.h"
#include "function/Function_Rollback.h"
#include "function/Function_Wallpaper.h"
#include "function/Function_Time.h"
#include "function/Zebbo_Functions.h"
#include "graphics/Graphics_VertexFormat.h"
#include "io/Gamepad_Class.h"
#include "particle/Particle_Functions.h"
#include "platform/Console.h"
#include "room/Room_Layers_Functions.h"
#include "shader/Shader_Main.h"
#include "sound/Sound_Functions.h"

namespace {

// A family's registration routine; a group prints its line, then registers
// its families in the row's order (unused places of the row stay null).
using RegisterFamily = void (*)();

struct BuiltinGroup {
    const char* line;
    // Three is the most a row can hold: a fourth routine in a row does not compile until this
    // array grows.
    RegisterFamily families[3];
};

const BuiltinGroup kBuiltinGroups[] = {
    {"Game..", {Game_InitFunctions}},
    {"Math..", {Math_InitFunctions}},
    {"Graphic..", {Graphics_InitFunctions}},
    {"File..", {File_InitFunctions}},
    {"Resource..", {Resource_InitFunctions}},
    {"Interaction..", {Interaction_InitFunctions}},
    {"3D..", {GPU_InitFunctions}},
    {"Particle..", {Particle_InitFunctions}},
    {"Misc..", {Misc_InitFunctions}},
    {"Time..", {Function_Time_Init}},
    {"DS..", {DataStructures_InitFunctions}},
    {"Sound..", {Sound_InitFunctions}},
    {"Physics..", {Physics_InitFunctions}},
    {"Gamepad..", {Gamepad_InitFunctions}},
    {"Buffers..", {Buffer_InitFunctions, VertexBuffer_InitFunctions}},
    {"Networking..", {Network_RegisterFunctions}},
    {"Shaders..", {Shader_InitFunctions, VertexFormat_InitFunctions}},
    {"Zebbo..", {Platform_InitFunctions, UnsupportedPlatform_InitFunctions, Layer_InitFunctions}},
    {"Multiplayer..", {Rollback_RegisterFunctions, Wallpaper_RegisterFunctions}},
};

} // namespace

void Run_RegisterBuiltins()
{
    for (const BuiltinGroup& group : kBuiltinGroups) {
        g_LoaderConsole.Output("%s", group.line);
        // Places a row leaves out are null, so "Game.." makes one call and skips two, while
        // "Zebbo.." makes all three.
        for (RegisterFamily family : group.families) {
            if (family != nullptr) family();
        }
    }
    g_LoaderConsole.Output("Fini\n");
}
