// Time lines: the part the error reporter reads.
//
// Least form until time lines load from the data file: a table of names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The time line's name, "<undefined>" for a missing time line.
const char* TimeLine_GetName(int32_t index);
void TimeLine_SetNames(std::vector<std::string> names);

// The step's time-line pass. Least form: no time lines load yet, so there is
// nothing to step.
void Run_TimelineStep();
