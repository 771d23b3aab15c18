// The text and picture chunks that travel with a wave file: the standard items of a
// LIST/INFO chunk and any number of DISP items (clipboard format and data).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The standard INFO ids, in table order.
constexpr int ZelInfoIdCount = 23;
struct TZelInfoId {
  FOURCC Id;
  const char* Name;
  const char* Description;
};
extern const TZelInfoId ZelInfoIds[ZelInfoIdCount];
// The table index of Id, or -1.
int FindInfoId(FOURCC Id);

enum TZelInfoState : uint16_t { isFromFile = 0, isSet = 1, isCleared = 2 };

struct TZelInfoItem {
  uint16_t IdIndex = 0;
  TZelInfoState State = isFromFile;
  // Where the item's text lies in the raw body, and the bytes of its sub-chunk; 0: none.
  uint32_t Offset = 0;
  uint32_t Length = 0;
  std::string Text;  // the item's own text (state isSet)
};

struct TZelInfoList {
  std::vector<char> Body;  // the file's LIST INFO chunk without its type
  std::array<TZelInfoItem, ZelInfoIdCount> Items;

  TZelInfoList();
  // Reads a LIST INFO body: every standard sub-chunk that lies wholly inside it.
  void Parse(std::vector<char> Body);
  // The item's own text, else its text in the body up to a zero byte or its end.
  std::string Text(int IdIndex) const;
  // An equal text changes nothing; an empty one clears the item.
  void SetText(int IdIndex, const std::string& Value);
  bool HasText() const;
};

struct TZelDispItem {
  uint32_t Format = 0;  // clipboard format: CF_TEXT 1, CF_DIB 8, ...
  uint16_t State = 0;   // 0 from the file, 1 set or copied
  std::vector<uint8_t> FileData;
  std::vector<uint8_t> SetData;
  bool HasSetData = false;

  const std::vector<uint8_t>& Data() const { return HasSetData ? SetData : FileData; }
};

struct TZelDispList {
  std::vector<TZelDispItem> Items;

  // The first item of Format, or none.
  const TZelDispItem* Find(uint32_t Format) const;
  // Replaces the data of the first item of Format, or adds one.
  void Set(uint32_t Format, std::vector<uint8_t> Data);
  // The first DIB item's packed DIB when it is whole and sane, else none.
  const BITMAPINFOHEADER* DIB() const;
};

// Write the chunks at the file's position inside the RIFF: one DISP per text and DIB
// item (other formats are dropped), then one LIST INFO with every item that has text,
// none when no item has. False when mmio fails.
bool WriteDispChunks(HMMIO Handle, const TZelDispList& List);
bool WriteInfoChunk(HMMIO Handle, const TZelInfoList& List);
