// The remote debugger link: the part the error reporter asks.
#pragma once

// A debugger client is connected. The link is never started, so never.
bool Debug_IsConnected();

class CInstance;
// The scratch instance of the debugger's watch evaluation; null until made.
extern CInstance* Debug_WatchInstance;
