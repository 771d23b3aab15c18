// The ID3 genres: the numbers 0..125 of an ID3 v1 tag's genre byte and their names.
#pragma once

#include <cstdint>
#include <string>

constexpr int ID3GenreCount = 126;
extern const char* const ID3GenreNames[ID3GenreCount];

// The name of Genre, or "" for a number beyond the table.
std::string ID3GenreName(int32_t Genre);
