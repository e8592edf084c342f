// A plain modal message box with one button.
#pragma once

// Shows the text under the caption; returns when the box is closed (at once
// when no box can be shown).
void MessageBox_Show(const char* caption, const char* text);
