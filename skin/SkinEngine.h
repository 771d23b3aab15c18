// Start-up of the skin engine's units: the classes that stored forms create. Call it on
// the main thread after InitApplication, before any skin component is created.
#pragma once

void InitSkin();
