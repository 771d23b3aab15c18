// Start-up of the controls' units: the engine's start-up, then the classes that stored
// forms create, one Register call per unit. Call it on the main thread before any
// control is created or a stored form is read.
#pragma once

void InitControls();
