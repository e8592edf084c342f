// The shader blob writer: the engine's precompiled-shader container (a
// 52-byte header, then the buffer, variable, resource and signature tables
// and the program) with GLSL text as the program.
//
// Blob_FromGLSL links a vertex and a pixel text once on an offscreen GL
// context and writes both blobs' tables from GL's own reflection, so block
// sizes and member offsets are the driver's std140 ones. A uniform block
// the vertex text uses goes to the vertex blob, any other to the pixel
// blob, each at slots 0.. in block order; samplers go to the pixel blob at
// slots 0.. in uniform order. Vertex inputs become the signature in
// location order, named by their variable: in_Position POSITION, in_Colour
// COLOR, in_Normal NORMAL, in_TextureCoord TEXCOORD, anything else
// TEXCOORD; a trailing digit is the semantic index. Float matrices take
// type code 5, floats 3, ints 2, bools 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shaderblob {

struct Buffer {
    std::string name;
    int32_t slot = 0;
    int32_t size = 0;
};

struct Variable {
    std::string name;
    int32_t buffer = 0;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t type = 3;
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t elements = 0;
};

struct Resource {
    std::string name;
    int32_t slot = 0;
};

struct SignatureEntry {
    std::string semantic;
    int32_t index = 0;
};

struct Tables {
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Resource> resources;
    std::vector<SignatureEntry> signature;
};

// The container of the tables with `program` as its program bytes.
std::vector<uint8_t> Blob_Build(const Tables& tables, const std::string& program);

struct Pair {
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
};

// Links pairs of texts in one offscreen context, held while it lives.
class Linker {
public:
    Linker();
    ~Linker();
    Linker(const Linker&) = delete;
    Linker& operator=(const Linker&) = delete;
    // False (with GL's log in error) when the texts do not compile or link,
    // or no context can be had.
    bool Link(const std::string& vertexText, const std::string& pixelText, Pair* out, std::string* error);

private:
    class Context;
    std::unique_ptr<Context> m_context;
};

// One link in a context of its own.
bool Blob_FromGLSL(const std::string& vertexText, const std::string& pixelText, Pair* out, std::string* error);

} // namespace shaderblob
