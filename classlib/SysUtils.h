// String, conversion and file-name routines of the class library's runtime.
#pragma once

#include <string>
#include <string_view>

// Case-insensitive (ASCII) comparison: < 0, 0 or > 0; SameText is its equality.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
