// Data files for the fuzz targets, written with the same writer the tests
// use: the seeds of the load target's corpus, and the frame of the bytecode
// target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sound game whose one global script (code entry 0) has these words. A
// call.i of the words whose operand is a marker the bytecode seeds use
// calls the try hook, the throw or the try unhook (FuzzSeeds.cpp), so the
// seeds' try regions hold and an error at any instruction inside them
// unwinds to their catch.
std::vector<uint8_t> FuzzSeeds_GameWithGlobalScript(const std::vector<uint8_t>& words);
// Writes the load target's seeds into a folder; false when one cannot be written.
bool FuzzSeeds_Write(const std::string& folder);
// Writes the bytecode target's seeds into a folder: the code shapes whose
// paths multiply with their length, each throwing inside its own tries.
bool FuzzSeeds_WriteBytecode(const std::string& folder);
