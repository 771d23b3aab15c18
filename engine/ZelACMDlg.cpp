/*
 * Looks up the tag name and the description as two separate queries, each with its own fallback to
 * the built-in text. One result can therefore come from the ACM and the other not: a failed
 * description query leaves a tag name already found in place.
 */
#include "ZelACMDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ZelACM.h"
#include "engine/ZelWaveIO.h"

namespace {

bool AcmTagName(const WAVEFORMATEX* Format, std::string& Name) {
  // A record used before (its support flags set) makes the ACM refuse: always a fresh one.
  ACMFORMATTAGDETAILSA details{};
  details.cbStruct = sizeof details;
  details.dwFormatTag = Format->wFormatTag;
  if (ACM().acmFormatTagDetailsA(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != MMSYSERR_NOERROR)
    return false;
  // Written only on success, so a failed query leaves the caller's string alone.
  Name = details.szFormatTag;
  return true;
}

bool AcmDescription(const WAVEFORMATEX* Format, std::string& Description) {
  const int size = WaveFormatSize(Format);
  // The ACM takes the record as writable; it gets a copy.
  std::vector<uint8_t> copy(size_t(std::max<int>(size, sizeof(WAVEFORMATEX))), 0);
  std::memcpy(copy.data(), Format, size_t(size));
  // cbSize lies past the 16 bytes of a bare PCM record; the copy's minimum size leaves room for
  // this write.
  if (Format->wFormatTag == WAVE_FORMAT_PCM) reinterpret_cast<WAVEFORMATEX*>(copy.data())->cbSize = 0;
  ACMFORMATDETAILSA details{};
  details.cbStruct = sizeof details;
  details.dwFormatTag = Format->wFormatTag;
  details.pwfx = reinterpret_cast<WAVEFORMATEX*>(copy.data());
  details.cbwfx = DWORD(size);
  if (ACM().acmFormatDetailsA(nullptr, &details, ACM_FORMATDETAILSF_FORMAT) != MMSYSERR_NOERROR) return false;
  Description = details.szFormat;
  return true;
}

}  // namespace

bool GetFormatNames(const WAVEFORMATEX* Format, std::string& TagName, std::string& Description) {
  if (!Format) return false;
  // One missing entry point sends both names to the built-in text.
  const bool acm = ACMUsable() && ACM().acmFormatTagDetailsA && ACM().acmFormatDetailsA;
  if (!acm || !AcmTagName(Format, TagName)) TagName = GetFormatTagName(Format);
  if (!acm || !AcmDescription(Format, Description)) Description = GetFormatString(Format);
  return true;
}
