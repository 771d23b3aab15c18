// Start-up of the engine's units, in the order they depend on each other: the utility
// lock and system flags, the library cursors (into the screen's table, so after
// InitApplication), the classes that stored forms create. Call it on the main thread
// before any engine component is created.
#pragma once

void InitEngine();
