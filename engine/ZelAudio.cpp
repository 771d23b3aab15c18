#include "ZelAudio.h"

#include <algorithm>
#include <cstring>

#include "classlib/Exceptions.h"

namespace {
[[noreturn]] void Abstract() { throw EAbstractError("Abstract Error"); }
}  // namespace

IMPLEMENT_CLASS(TZelCustomFile, TZelDSPComponent)

TZelCustomFile::TZelCustomFile(TComponent* AOwner) : TZelDSPComponent(AOwner) {}

int32_t TZelCustomFile::GetBlockSize() { Abstract(); }
void TZelCustomFile::SetTrailingHeader(int32_t) { Abstract(); }
int32_t TZelCustomFile::GetTrailingHeader() { Abstract(); }
bool TZelCustomFile::GetEmpty() { Abstract(); }
int32_t TZelCustomFile::GetTime() { Abstract(); }
std::string TZelCustomFile::GetFileName() { Abstract(); }
void TZelCustomFile::SetFileName(const std::string&) { Abstract(); }
int32_t TZelCustomFile::GetPosition() { Abstract(); }
void TZelCustomFile::SetPosition(int32_t) { Abstract(); }
int32_t TZelCustomFile::GetTimePosition() { Abstract(); }
void TZelCustomFile::SetTimePosition(int32_t) { Abstract(); }
void TZelCustomFile::ScanFile(int32_t, int32_t, int32_t) { Abstract(); }
void TZelCustomFile::ScanFileEx(int32_t, int32_t) { Abstract(); }
bool TZelCustomFile::ReadTag(TZelAudioTag&) { Abstract(); }

int32_t TZelCustomFile::GetSampleRate() {
  const WAVEFORMATEX* f = GetWaveFormat();
  return f ? int32_t(f->nSamplesPerSec) : 0;
}

int32_t TZelCustomFile::GetChannels() {
  const WAVEFORMATEX* f = GetWaveFormat();
  return f ? f->nChannels : 0;
}

void TZelCustomFile::Change() {
  if (OnChange) OnChange(this);
  if (OnChanged) OnChanged(this);
}

// ---- The registry -------------------------------------------------------------------

void TZelFileClassList::Register(const TZelFileClass& Class, int32_t Priority) {
  for (const TEntry& e : FEntries)
    if (std::strcmp(e.Class->Name(), Class.Name()) == 0) return;
  auto at = std::find_if(FEntries.begin(), FEntries.end(),
                         [Priority](const TEntry& e) { return e.Priority >= 0 && e.Priority > Priority; });
  FEntries.insert(at, TEntry{&Class, Priority});
}

const TZelFileClass* TZelFileClassList::Find(TZelAudioFileType Type) const {
  for (const TEntry& e : FEntries)
    if (e.Class->GetFileType() == Type) return e.Class;
  return nullptr;
}

std::string TZelFileClassList::Filter(bool WithAll) const {
  std::string joined;
  for (const TEntry& e : FEntries) {
    if (!joined.empty()) joined += '|';
    joined += e.Class->GetFilter();
  }
  if (!WithAll || FEntries.size() < 2) return joined;
  const std::string masks = JoinFilterMasks(joined);
  return "All Audio Files (" + masks + ")|" + masks + "|" + joined;
}

std::string JoinFilterMasks(const std::string& Filter) {
  std::string masks;
  size_t field = 0, start = 0;
  while (start <= Filter.size()) {
    size_t end = Filter.find('|', start);
    if (end == std::string::npos) end = Filter.size();
    const std::string text = Filter.substr(start, end - start);
    if (field % 2 == 1 && !text.empty() && masks.find(text) == std::string::npos) {
      if (!masks.empty()) masks += ';';
      masks += text;
    }
    ++field;
    start = end + 1;
  }
  return masks;
}

TZelFileClassList& FileClasses() {
  // Registered at start-up and read until the end: it never goes.
  static auto* list = new TZelFileClassList;
  return *list;
}

void RegisterFileClass(const TZelFileClass& Class, int32_t Priority) { FileClasses().Register(Class, Priority); }
const TZelFileClass* FindFileClass(TZelAudioFileType Type) { return FileClasses().Find(Type); }
void GetAudioFileFilter(bool WithAll, std::string& Filter) { Filter = FileClasses().Filter(WithAll); }
