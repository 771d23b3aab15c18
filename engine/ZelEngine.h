// Start-up of the engine's units, in the order they depend on each other: the class
// library's registrations, the system flags, the library cursors (into the screen's
// table, so after InitApplication), the classes that stored forms create. Call it on
// the main thread before any engine component is created.
#pragma once

void InitEngine();
// Shut-down of the engine's units (the shared timer stops); call it before the forms
// are destroyed. Components freed later find nothing left to stop.
void DoneEngine();
