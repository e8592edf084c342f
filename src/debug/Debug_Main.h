// The remote debugger link: the part the error reporter asks.
#pragma once

// A debugger client is connected. The link is never started, so never.
bool Debug_IsConnected();
