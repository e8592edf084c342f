// Assembled pieces of the drawing programs: an object that builds a vertex
// buffer of two flat triangles over (0, 0)..(32, 24) in its Create event
// (red above the diagonal, green below), saves the screen at one frame and
// ends the game at a later one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner/GameFixture.h"

namespace vbprogram {

inline std::string Int(int v) { return "push.i " + std::to_string(v) + "\nconv.i.v\n"; }
inline std::string Real(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }
inline std::string Text(const std::string& v) { return "push.s \"" + v + "\"\nconv.s.v\n"; }
inline const std::string kBuffer = "push.g.v $vb$ {imm=-5}\n";
inline std::string Call(const std::string& name, int argc) { return "call.i " + name + " {imm=" + std::to_string(argc) + "}\npopz.v\n"; }

// Arguments go on the stack last first.
inline std::string Vertex(int x, int y, int colour)
{
    return Int(y) + Int(x) + kBuffer + Call("vertex_position", 2 + 1) + Real(1) + Int(colour) + kBuffer + Call("vertex_colour", 3);
}

// Create: a (position, colour) format and the buffer of the two triangles.
inline std::string CreateCode(bool endTheBuffer)
{
    std::string code = Call("vertex_format_begin", 0) + Call("vertex_format_add_position", 0) + Call("vertex_format_add_colour", 0) +
                       "call.i vertex_format_end {imm=0}\npop.v.v $fmt$ {imm=-5 noindex}\n" +
                       "call.i vertex_create_buffer {imm=0}\npop.v.v $vb$ {imm=-5 noindex}\n" + Int(0) +
                       "pop.v.v $n$ {imm=-5 noindex}\npush.g.v $fmt$ {imm=-5}\n" + kBuffer + Call("vertex_begin", 2);
    code += Vertex(0, 0, 0x0000FF) + Vertex(32, 0, 0x0000FF) + Vertex(0, 24, 0x0000FF);
    code += Vertex(32, 0, 0x00FF00) + Vertex(32, 24, 0x00FF00) + Vertex(0, 24, 0x00FF00);
    if (endTheBuffer) code += kBuffer + Call("vertex_end", 1);
    return code + "exit.i\n";
}

inline const std::string kSubmit = Int(-1) + Int(4) + kBuffer + Call("vertex_submit", 3);

inline constexpr int kWindowWidth = 64;
inline constexpr int kWindowHeight = 48;

// A 64 x 48 window and one room of that size with the object; `addChunks`
// adds the caller's own chunks before the code.
inline void WriteGame(const std::string& path, const std::vector<std::string>& createDrawStep,
                      const std::function<void(datafile::DataFile&)>& addChunks = {})
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWindowWidth;
    general.windowHeight = kWindowHeight;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    if (addChunks) addChunks(file);
    AddOneObjectRoom(file, createDrawStep, kWindowWidth, kWindowHeight);
    file.WriteTo(path);
}

} // namespace vbprogram
