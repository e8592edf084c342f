// The desktop's file picker for the open and save dialogs. SDL has none, so
// the picker is zenity, run as a child with its arguments as separate argv
// elements (no shell sees the game's texts).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PlatformFileDialog {
    bool save = false;
    std::string title;
    // The folder and name the picker starts with.
    std::string startPath;
    // (name, patterns) pairs; patterns separated by ";".
    std::vector<std::pair<std::string, std::string>> filters;
};

// 1 with *chosen set when the player picked a path, 0 when the picker was
// cancelled, -1 when no picker can be shown here.
int PlatformFileDialog_Pick(const PlatformFileDialog& request, std::string* chosen);
