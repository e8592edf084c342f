#include "io/IO_Main.h"

void IO_ClearInput() {}
