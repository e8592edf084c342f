// GLSL of the three text shaders the engine looks up by name in SHDR for
// fonts rendered as signed distance fields ("__zb_sdf_shader",
// "__zb_sdf_effect_shader", "__zb_sdf_blur_shader"), with the uniforms the
// engine sets. The distance is the texture's alpha: 0.5 on the outline,
// above it inside. Tests link them into shader blobs (tools/shaderblob)
// and write them with Shaders_AddChunk; their vertex inputs are those of
// the engine's 24-byte format.
#pragma once

#include <string>
#include <vector>

namespace datafile {

struct SdfShaderText {
    const char* name;
    std::string vertex;
    std::string pixel;
};

inline const std::string kSdfVertexText = "#version 330 core\n"
                                          "layout(location = 0) in vec3 in_Position;\n"
                                          "layout(location = 1) in vec4 in_Colour;\n"
                                          "layout(location = 2) in vec2 in_TextureCoord;\n"
                                          "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                          "out vec2 v_uv;\nout vec4 v_colour;\n"
                                          "void main() { v_uv = in_TextureCoord; v_colour = in_Colour;\n"
                                          "  gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";

// The edge's half width in distance units, from the screen-space change of
// the texture coordinate scaled by the distance per texel.
inline const std::string kSdfPixelHead = "#version 330 core\n"
                                         "in vec2 v_uv;\nin vec4 v_colour;\nout vec4 o_Colour;\n"
                                         "uniform sampler2D qn_BaseTexture;\n";
inline const std::string kSdfEdge = "float Edge(vec2 distUV) { return max(0.5 * length(fwidth(v_uv) * distUV), 0.001); }\n"
                                    "float Cover(float d, float threshold, float e) { return smoothstep(threshold - e, threshold + e, d); }\n";

inline std::vector<SdfShaderText> SdfShaders_Texts()
{
    return {
        {"__zb_sdf_shader", kSdfVertexText,
         kSdfPixelHead + "layout(std140) uniform PixelConstants { vec2 qn_SDF_Dist_UV; };\n" + kSdfEdge +
             "void main() { float d = texture(qn_BaseTexture, v_uv).a;\n"
             "  o_Colour = vec4(v_colour.rgb, v_colour.a * Cover(d, 0.5, Edge(qn_SDF_Dist_UV))); }\n"},
        {"__zb_sdf_effect_shader", kSdfVertexText,
         kSdfPixelHead +
             "layout(std140) uniform PixelConstants { vec2 qn_SDF_Dist_UV; float qn_SDF_DrawGlow; vec2 qn_SDF_Glow_MinMax;\n"
             "  vec4 qn_SDF_Glow_Col; float qn_SDF_DrawOutline; float qn_SDF_Outline_Thresh; vec4 qn_SDF_Outline_Col;\n"
             "  float qn_SDF_Core_Thresh; vec4 qn_SDF_Core_Col; };\n" +
             kSdfEdge +
             "void main() { float d = texture(qn_BaseTexture, v_uv).a; float e = Edge(qn_SDF_Dist_UV);\n"
             "  vec4 c = vec4(0.0);\n"
             "  if (qn_SDF_DrawGlow > 0.5) c = vec4(qn_SDF_Glow_Col.rgb, qn_SDF_Glow_Col.a * smoothstep(qn_SDF_Glow_MinMax.x, qn_SDF_Glow_MinMax.y, d));\n"
             "  if (qn_SDF_DrawOutline > 0.5) c = mix(c, vec4(qn_SDF_Outline_Col.rgb, 1.0), qn_SDF_Outline_Col.a * Cover(d, qn_SDF_Outline_Thresh, e));\n"
             "  float core = qn_SDF_Core_Col.a * Cover(d, qn_SDF_Core_Thresh, e);\n"
             "  c = mix(c, vec4(qn_SDF_Core_Col.rgb * v_colour.rgb, 1.0), core);\n"
             "  c.a = max(c.a, core);\n"
             "  o_Colour = vec4(c.rgb, c.a * v_colour.a); }\n"},
        {"__zb_sdf_blur_shader", kSdfVertexText,
         kSdfPixelHead + "layout(std140) uniform PixelConstants { vec2 qn_SDF_Blur_MinMax; vec4 qn_SDF_Blur_Col; };\n" +
             "void main() { float d = texture(qn_BaseTexture, v_uv).a;\n"
             "  o_Colour = vec4(qn_SDF_Blur_Col.rgb, qn_SDF_Blur_Col.a * v_colour.a * smoothstep(qn_SDF_Blur_MinMax.x, qn_SDF_Blur_MinMax.y, d)); }\n"},
    };
}

} // namespace datafile
