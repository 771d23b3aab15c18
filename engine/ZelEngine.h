// Start-up of the engine's units, in the order they depend on each other. Call it once
// the class library is up and before any engine component is created.
#pragma once

void InitEngine();
