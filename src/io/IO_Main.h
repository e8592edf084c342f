// Input state: the part the error reporter uses.
#pragma once

// Forgets every key and button held or pressed, so that what was held
// during a modal dialog does not fire afterwards. Least form: there is no
// input state yet, so nothing to clear.
void IO_ClearInput();
