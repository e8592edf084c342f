#include "wendrakeshaders/GameShaders.h"

#include <fstream>
#include <sstream>

#include "shaderblob/ShaderBlob.h"

namespace wendrakeshaders {

namespace {

struct GameShader {
    int index;
    const char* name;
    const char* vertexFile;
    const char* pixelFile;
    std::vector<std::string> attributes;
    const char* pixelLibrary = nullptr; // functions several pixel texts share
};

const std::vector<std::string> kSpriteInputs = {"in_Position", "in_Colour", "in_TextureCoord"};

const GameShader kShaders[] = {
    {9, "shd_modifier", "shd_sprite.vert", "shd_9_modifier.frag", kSpriteInputs},
    {10, "shd_background", "shd_sprite.vert", "shd_10_background.frag", kSpriteInputs},
    {12, "shd_beam", "shd_38_light.vert", "shd_12_beam.frag", kSpriteInputs},
    {15, "shd_blur", "shd_sprite.vert", "shd_15_blur.frag", kSpriteInputs},
    {16, "shd_background_act2", "shd_sprite.vert", "shd_16_background_act2.frag", kSpriteInputs},
    {17, "shd_cave_fog", "shd_sprite.vert", "shd_17_cave_fog.frag", kSpriteInputs, "shd_cave.glsl"},
    {18, "shd_cave_tiles", "shd_sprite.vert", "shd_18_cave_tiles.frag", kSpriteInputs, "shd_cave.glsl"},
    {23, "shd_crt", "shd_sprite.vert", "shd_23_crt.frag", kSpriteInputs},
    {25, "shd_banner", "shd_sprite.vert", "shd_25_banner.frag", kSpriteInputs},
    {27, "shd_earth", "shd_sprite.vert", "shd_27_earth.frag", kSpriteInputs},
    {33, "shd_dialogue_box", "shd_33_dialogue_box.vert", "shd_33_dialogue_box.frag", {"in_Position", "in_Colour"}},
    {38, "shd_light", "shd_38_light.vert", "shd_38_light.frag", kSpriteInputs},
    {50, "shd_shadow", "shd_50_shadow.vert", "shd_50_shadow.frag", {"in_Position"}},
    {11, "shd_rain", "shd_sprite.vert", "shd_11_rain.frag", kSpriteInputs},
    {53, "shd_shatter", "shd_sprite.vert", "shd_53_shatter.frag", kSpriteInputs},
    {55, "shd_smoke_text", "shd_55_smoke_text.vert", "shd_55_smoke_text.frag",
     {"in_Position", "in_Colour", "in_TextureCoord", "in_TextureCoord1"}},
    {57, "shd_glow", "shd_sprite.vert", "shd_57_glow.frag", kSpriteInputs},
};

bool ReadText(const std::string& file, std::string* text, std::string* error)
{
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
    if (!ReadText(shader.pixelFile, text, error)) return false;
    if (shader.pixelLibrary == nullptr) return true;
    std::string library;
    if (!ReadText(shader.pixelLibrary, &library, error)) return false;
    text->insert(text->find('\n') + 1, library);
    return true;
}

} // namespace

bool GameShaders_Records(std::vector<datafile::ShaderRecord>* out, std::string* error)
{
    out->clear();
    datafile::ShaderRecord emptySlot;
    emptySlot.empty = true;
    for (const GameShader& shader : kShaders) {
        if (int(out->size()) <= shader.index) out->resize(size_t(shader.index) + 1, emptySlot);
        std::string vertex, pixel;
        if (!ReadText(shader.vertexFile, &vertex, error) || !ReadPixelText(shader, &pixel, error)) return false;
        shaderblob::Pair pair;
        if (!shaderblob::Blob_FromGLSL(vertex, pixel, &pair, error)) {
            *error = std::string(shader.name) + ": " + *error;
            return false;
        }
        (*out)[size_t(shader.index)] = {false, shader.name, 1, pair.vertex, pair.pixel, shader.attributes};
    }
    return true;
}

} // namespace wendrakeshaders
