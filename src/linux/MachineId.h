// The machine identifier: the systemd machine id of this system.
#pragma once

// The first line of the first readable file of the list ("/etc/machine-id",
// then "/var/lib/dbus/machine-id"), or "NOT SUPPORTED" when none can be
// read. Read on every call.
const char* OS_GetMachineGuid();
// Tests point the look-up at files of their own; null restores the list.
void OS_SetMachineIdFiles(const char* const* files, int count);
