// Filling a text out to a fixed width.
#pragma once

#include <string>

// Text unchanged when it is at least Width long; otherwise Width Fill characters with
// Text centred (the odd character goes to the right), right-aligned or left-aligned.
std::string PadCenter(const std::string& Text, char Fill, int Width);
std::string PadLeft(const std::string& Text, char Fill, int Width);
std::string PadRight(const std::string& Text, char Fill, int Width);
