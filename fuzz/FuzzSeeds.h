// Data files for the fuzz targets, written with the same writer the tests
// use: the seeds of the load target's corpus, and the frame of the bytecode
// target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sound game whose one global script (code entry 0) has these words.
std::vector<uint8_t> FuzzSeeds_GameWithGlobalScript(const std::vector<uint8_t>& words);
// Writes the load target's seeds into a folder; false when one cannot be written.
bool FuzzSeeds_Write(const std::string& folder);
