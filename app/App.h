// The program's windows: their classes registered and, in the order the program
// creates them, the windows themselves.
#pragma once

// Registers the classes of the program's units (after InitControls and InitSkin).
void InitApp();
// Creates the splash and shows it at once, then the main window and the tool windows
// in their order. Application->Run() then shows the main window.
void CreateAppForms();
