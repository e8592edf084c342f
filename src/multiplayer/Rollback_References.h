// The warning for references a rollback state cannot keep: a persistent
// managed instance carried from another room may still name instances of
// that room, which the state writer saves as undefined.
#pragma once

// Walks the variables of every persistent managed instance of the running
// room that is neither destroyed nor queued for destruction, and warns once
// for each reference that names no such managed instance.
void Rollback_CheckManagedReferences();
