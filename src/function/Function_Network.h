// The network built-ins' registration; it also clears the socket table.
#pragma once

void Network_RegisterFunctions();
