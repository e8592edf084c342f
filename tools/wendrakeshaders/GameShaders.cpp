/*
 * Turns a fixed table of shader sources into a list of linked records placed by shader index. For
 * each table row the vertex and pixel texts are read from disk, a shared library is spliced into
 * the pixel text where the row names one, and the pair goes through one linker. The first failure
 * stops the whole run, so callers get either the full list or an empty one with a reason. The
 * outcome, good or bad, is kept for the life of the process.
 */
#include "wendrakeshaders/GameShaders.h"

#include <fstream>
#include <sstream>

#include "shaderblob/ShaderBlob.h"

namespace wendrakeshaders {

namespace {

// One row of the table. The index is the record's slot in the output, so two rows with the same
// index would leave only the later one. The attribute names are copied into the record and are not
// passed to the linker, so linking does not check them against the vertex text.
struct GameShader {
    int index;
    const char* name;
    const char* vertexFile;
    const char* pixelFile;
    std::vector<std::string> attributes;
    const char* pixelLibrary = nullptr; // functions several pixel texts share
};

// Must stay above kShaders: both are built at start-up in the order they stand here, and the rows
// copy this vector.
const std::vector<std::string> kSpriteInputs = {"in_Position", "in_Colour", "in_TextureCoord"};
// The rule every transition program keeps at its ends, and its guards.
const char* const kTransitionRule = "shd_transition_rule.glsl";

// Rows may stand in any order, since each is stored by its index and not by its position. The
// highest index, 59, gives a list of 60 records. Several rows share a vertex file, which is read
// and linked again for each of them.
const GameShader kShaders[] = {
    {9, "shd_modifier", "shd_9_modifier.vert", "shd_9_modifier.frag", kSpriteInputs},
    {10, "shd_background", "shd_sprite.vert", "shd_10_background.frag", kSpriteInputs},
    {12, "shd_beam", "shd_38_light.vert", "shd_12_beam.frag", kSpriteInputs},
    {15, "shd_blur", "shd_sprite.vert", "shd_15_blur.frag", kSpriteInputs},
    {16, "shd_background_act2", "shd_sprite.vert", "shd_16_background_act2.frag", kSpriteInputs},
    {17, "shd_cave_fog", "shd_cave.vert", "shd_17_cave_fog.frag", kSpriteInputs, "shd_cave.glsl"},
    {18, "shd_cave_tiles", "shd_cave.vert", "shd_18_cave_tiles.frag", kSpriteInputs, "shd_cave.glsl"},
    {23, "shd_crt", "shd_sprite.vert", "shd_23_crt.frag", kSpriteInputs},
    {25, "shd_banner", "shd_sprite.vert", "shd_25_banner.frag", kSpriteInputs},
    {27, "shd_earth", "shd_sprite.vert", "shd_27_earth.frag", kSpriteInputs},
    {33, "shd_dialogue_box", "shd_33_dialogue_box.vert", "shd_33_dialogue_box.frag", {"in_Position", "in_Colour"}},
    {38, "shd_light", "shd_38_light.vert", "shd_38_light.frag", kSpriteInputs},
    {50, "shd_shadow", "shd_50_shadow.vert", "shd_50_shadow.frag", {"in_Position"}},
    {11, "shd_rain", "shd_sprite.vert", "shd_11_rain.frag", kSpriteInputs},
    {55, "shd_smoke_text", "shd_55_smoke_text.vert", "shd_55_smoke_text.frag",
     {"in_Position", "in_Colour", "in_TextureCoord", "in_TextureCoord1"}},
    {57, "shd_glow", "shd_sprite.vert", "shd_57_glow.frag", kSpriteInputs},
    // The transitions from "laser" to "portal"; "page_peel" plays 44 backwards.
    {13, "shd_black_hole", "shd_sprite.vert", "shd_13_black_hole.frag", kSpriteInputs, kTransitionRule},
    {14, "shd_blizzard", "shd_sprite.vert", "shd_14_blizzard.frag", kSpriteInputs, kTransitionRule},
    {20, "shd_cinema_bokeh", "shd_sprite.vert", "shd_20_cinema_bokeh.frag", kSpriteInputs, kTransitionRule},
    {22, "shd_crt_collapse", "shd_sprite.vert", "shd_22_crt_collapse.frag", kSpriteInputs, kTransitionRule},
    {24, "shd_shards", "shd_sprite.vert", "shd_24_shards.frag", kSpriteInputs, kTransitionRule},
    {26, "shd_dither_wave", "shd_sprite.vert", "shd_26_dither_wave.frag", kSpriteInputs, kTransitionRule},
    {28, "shd_fire_tornado", "shd_sprite.vert", "shd_28_fire_tornado.frag", kSpriteInputs, kTransitionRule},
    {31, "shd_gears_mesh", "shd_sprite.vert", "shd_31_gears_mesh.frag", kSpriteInputs, kTransitionRule},
    {34, "shd_hole", "shd_sprite.vert", "shd_34_hole.frag", kSpriteInputs, kTransitionRule},
    {35, "shd_hollow_purple", "shd_sprite.vert", "shd_35_hollow_purple.frag", kSpriteInputs, kTransitionRule},
    {37, "shd_laser", "shd_sprite.vert", "shd_37_laser.frag", kSpriteInputs, kTransitionRule},
    {40, "shd_zoom_blur", "shd_sprite.vert", "shd_40_zoom_blur.frag", kSpriteInputs, kTransitionRule},
    {41, "shd_neon_gate", "shd_sprite.vert", "shd_41_neon_gate.frag", kSpriteInputs, kTransitionRule},
    {42, "shd_neon_zatvor", "shd_sprite.vert", "shd_42_neon_zatvor.frag", kSpriteInputs, kTransitionRule},
    {43, "shd_organic_roots", "shd_sprite.vert", "shd_43_organic_roots.frag", kSpriteInputs, kTransitionRule},
    {44, "shd_page_flip", "shd_sprite.vert", "shd_44_page_flip.frag", kSpriteInputs, kTransitionRule},
    {48, "shd_plasma_lightning", "shd_sprite.vert", "shd_48_plasma_lightning.frag", kSpriteInputs, kTransitionRule},
    {49, "shd_portal", "shd_sprite.vert", "shd_49_portal.frag", kSpriteInputs, kTransitionRule},
    {54, "shd_shredder_snap", "shd_sprite.vert", "shd_54_shredder_snap.frag", kSpriteInputs, kTransitionRule},
    // The transitions from "wave" to "classic_fade"; 53 is also the player's death effect.
    {21, "shd_classic_fade", "shd_sprite.vert", "shd_21_classic_fade.frag", kSpriteInputs, "shd_transition.glsl"},
    {29, "shd_fire_vortex", "shd_sprite.vert", "shd_29_fire_vortex.frag", kSpriteInputs, "shd_transition.glsl"},
    {32, "shd_glitch", "shd_sprite.vert", "shd_32_glitch.frag", kSpriteInputs, "shd_transition.glsl"},
    {36, "shd_ink", "shd_sprite.vert", "shd_36_ink.frag", kSpriteInputs, "shd_transition.glsl"},
    {39, "shd_matrix", "shd_sprite.vert", "shd_39_matrix.frag", kSpriteInputs, "shd_transition.glsl"},
    {46, "shd_pattern_wave", "shd_sprite.vert", "shd_46_pattern_wave.frag", kSpriteInputs, "shd_transition.glsl"},
    {47, "shd_pixel_blur", "shd_sprite.vert", "shd_47_pixel_blur.frag", kSpriteInputs, "shd_transition.glsl"},
    {53, "shd_shatter", "shd_sprite.vert", "shd_53_shatter.frag", kSpriteInputs, "shd_transition.glsl"},
    {56, "shd_spiral", "shd_sprite.vert", "shd_56_spiral.frag", kSpriteInputs, "shd_transition.glsl"},
    {59, "shd_wave", "shd_sprite.vert", "shd_59_wave.frag", kSpriteInputs, "shd_transition.glsl"},
};

// Fills text only on success and error only on failure. An empty file counts as success and gives
// an empty text.
bool ReadText(const std::string& file, std::string* text, std::string* error)
{
    // The directory is a macro fixed when the program is built, so the texts must still be there
    // at run time.
    std::ifstream in(std::string(WENDRAKE_SHADER_DIR) + "/" + file);
    if (!in) {
        *error = "missing shader text " + file;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// The library's functions go right after the text's #version line.
bool ReadPixelText(const GameShader& shader, std::string* text, std::string* error)
{
    // A failed read leaves its message in error, and the caller passes it on unchanged.
    if (!ReadText(shader.pixelFile, text, error)) return false;
    if (shader.pixelLibrary == nullptr) return true;
    std::string library;
    if (!ReadText(shader.pixelLibrary, &library, error)) return false;
    // GLSL wants #version ahead of any other code, so the library cannot simply be put in front.
    // With "#version X\nvoid main..." the newline is found at the end of the first line and the
    // library lands just before "void". The #version line must therefore be the first line of the
    // pixel text, and the library must not carry its own.
    text->insert(text->find('\n') + 1, library);
    return true;
}

// Every text linked: seconds on a software renderer, so a process links
// them once.
struct Linked {
    // Stays false until every row has linked, so an early return already reads as a failure.
    bool ok = false;
    std::vector<datafile::ShaderRecord> records;
    std::string error;
};

Linked LinkAll()
{
    Linked linked;
    datafile::ShaderRecord emptySlot;
    emptySlot.empty = true;
    shaderblob::Linker linker;
    for (const GameShader& shader : kShaders) {
        // Grows the list only when the index lies beyond its end, filling the gap with empty
        // slots. The first row, index 9, makes 10 records with 0 to 8 empty; index 11, which comes
        // after 50, finds its slot already there.
        if (int(linked.records.size()) <= shader.index) linked.records.resize(size_t(shader.index) + 1, emptySlot);
        std::string vertex, pixel;
        // The || stops at the first text that cannot be read, so the error names that file.
        // Records linked so far stay in the result, and GameShaders_Records drops them.
        if (!ReadText(shader.vertexFile, &vertex, &linked.error) || !ReadPixelText(shader, &pixel, &linked.error)) return linked;
        shaderblob::Pair pair;
        if (!linker.Link(vertex, pixel, &pair, &linked.error)) {
            // The linker is given only the texts, so the shader's name is put in front to show
            // which row failed.
            linked.error = std::string(shader.name) + ": " + linked.error;
            return linked;
        }
        linked.records[size_t(shader.index)] = {false, shader.name, 1, pair.vertex, pair.pixel, shader.attributes};
    }
    linked.ok = true;
    return linked;
}

} // namespace

bool GameShaders_Records(std::vector<datafile::ShaderRecord>* out, std::string* error)
{
    // The texts do not change while the process runs; the tests write a
    // data file for each case.
    static const Linked linked = LinkAll();
    *out = linked.ok ? linked.records : std::vector<datafile::ShaderRecord>{};
    // Error is left untouched on success. A failure is cached too: putting a missing text back
    // does not help until the process restarts.
    if (!linked.ok) *error = linked.error;
    return linked.ok;
}

} // namespace wendrakeshaders
