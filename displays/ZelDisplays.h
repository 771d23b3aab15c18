// Start-up of the display units: the engine's start-up first, then the classes that
// stored forms create. Call it on the main thread before any display is created.
#pragma once

void InitDisplays();
