// Names of wave formats: the format tag's name and a description of the whole format,
// from the Audio Compression Manager when one is bound, else the built-in names.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>

// False for none, leaving both texts as they are; else both are set and true returned.
bool GetFormatNames(const WAVEFORMATEX* Format, std::string& TagName, std::string& Description);
