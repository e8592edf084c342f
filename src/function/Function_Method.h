// The method and weak-reference built-ins live with the method maker in the
// value core; the families that register them include this.
#pragma once

#include "code/Code_Method.h"
