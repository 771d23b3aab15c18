#include "Lists.h"

#include "FormReader.h"

#include <algorithm>
#include <numeric>

#include "Streams.h"
#include "SyncObjs.h"
#include "SysUtils.h"

IMPLEMENT_CLASS(TList, TObject)
IMPLEMENT_CLASS(TStrings, TPersistent)
IMPLEMENT_CLASS(TStringList, TStrings)
IMPLEMENT_CLASS(TThreadList, TObject)
IMPLEMENT_CLASS(TBits, TObject)

namespace {
constexpr int MaxListSize = 0x7FFFFFF;
const char* const IndexError = "List index out of bounds (%d)";
}  // namespace

// ---- TList ----

TList::~TList() { Clear(); }

void TList::Error(const char* message, int data) { throw EListError(Format(message, {data})); }

void TList::Grow() {
  const int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + delta);
}

int TList::Add(void* item) {
  const int index = GetCount();
  Insert(index, item);
  return index;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > GetCount()) Error(IndexError, index);
  if (GetCount() == FCapacity) Grow();
  FItems.insert(FItems.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  void* item = GetItems(index);
  FItems.erase(FItems.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

int TList::IndexOf(const void* item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= GetCount()) Error(IndexError, index1);
  if (index2 < 0 || index2 >= GetCount()) Error(IndexError, index2);
  std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= GetCount()) Error(IndexError, newIndex);
  void* item = GetItems(curIndex);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, item);
}

void TList::Pack() {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(TListSortCompare compare) {
  // A merge sort stays inside the list even when compare is not a consistent order.
  std::stable_sort(FItems.begin(), FItems.end(), [compare](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::SetCount(int count) {
  if (count < 0 || count > MaxListSize) Error("List count out of bounds (%d)", count);
  if (count > FCapacity) SetCapacity(count);
  if (count > GetCount()) FItems.resize(size_t(count), nullptr);
  else
    while (GetCount() > count) Delete(GetCount() - 1);
}

void TList::SetCapacity(int capacity) {
  if (capacity < GetCount() || capacity > MaxListSize) Error("List capacity out of bounds (%d)", capacity);
  FCapacity = capacity;
  if (capacity == 0) std::vector<void*>().swap(FItems);
  else FItems.reserve(size_t(capacity));
}

void* TList::GetItems(int index) const {
  if (index < 0 || index >= GetCount()) Error(IndexError, index);
  return FItems[size_t(index)];
}

void TList::SetItems(int index, void* item) {
  void* old = GetItems(index);
  if (item == old) return;
  FItems[size_t(index)] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

// ---- TStrings ----

void TStrings::Error(const char* message, int data) { throw EStringListError(Format(message, {data})); }

int TStrings::Add(const std::string& s) {
  const int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(TStrings* strings) {
  BeginUpdate();
  try {
    const int count = strings->GetCount();  // once: strings may be this list
    for (int i = 0; i < count; ++i) AddObject(strings->Get(i), strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    const std::string s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    const std::string s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (!strings) {
    TPersistent::Assign(source);
    return;
  }
  if (strings == this) return;
  BeginUpdate();
  try {
    Clear();
    AddStrings(strings);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::CompareStrings(const std::string& s1, const std::string& s2) const {
  return AnsiCompareText(s1, s2);
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < GetCount(); ++i) {
    const std::string s = Get(i);
    const size_t p = s.find('=');
    if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Put(int index, const std::string& s) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

std::string TStrings::GetNames(int index) const {
  const std::string s = Get(index);
  const size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::GetValues(const std::string& name) const {
  const int i = IndexOfName(name);
  if (i < 0) return {};
  const std::string s = Get(i);
  return s.substr(s.find('=') + 1);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    if (i < 0) i = Add("");
    Put(i, name + "=" + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

std::string TStrings::GetTextStr() const {
  std::string text;
  for (int i = 0; i < GetCount(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetTextStr(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
      const size_t start = i;
      while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
      Add(std::string(text.substr(start, i - start)));
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::GetCommaText() const {
  const int count = GetCount();
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    const std::string s = Get(i);
    // An empty item is quoted too, so that a trailing one survives the round trip.
    const bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
    });
    text += quote ? AnsiQuotedStr(s, '"') : s;
  }
  return text;
}

void TStrings::SetCommaText(std::string_view text) {
  auto blank = [&](size_t i) { return i < text.size() && static_cast<unsigned char>(text[i]) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (blank(i)) ++i;
    while (i < text.size()) {
      if (text[i] == '"') {
        Add(AnsiExtractQuotedStr(text, i, '"'));
      } else {
        const size_t start = i;
        while (i < text.size() && !blank(i) && text[i] != ',') ++i;
        Add(std::string(text.substr(start, i - start)));
      }
      while (blank(i)) ++i;
      if (i < text.size() && text[i] == ',') {
        do ++i;
        while (blank(i));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
  const int64_t size = stream.GetSize() - stream.GetPosition();
  std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
  stream.ReadBuffer(text.data(), int32_t(text.size()));
  SetTextStr(text);
}

void TStrings::SaveToStream(TStream& stream) const {
  const std::string text = GetTextStr();
  stream.WriteBuffer(text.data(), int32_t(text.size()));
}

// ---- TStringList ----

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) Error(IndexError, index);
}

void TStringList::Changed() {
  if (GetUpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (GetUpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const std::string& s1, const std::string& s2) const {
  return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = GetCount();
  if (FSorted && Find(s, index)) {
    switch (FDuplicates) {
      case dupIgnore: return index;
      case dupError: throw EStringListError("String list does not allow duplicates");
      case dupAccept: break;
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  if (index < 0 || index > GetCount()) Error(IndexError, index);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  Changing();
  FItems.insert(FItems.begin() + index, TStringItem{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
  Changed();
}

std::string TStringList::Get(int index) const {
  CheckIndex(index);
  return FItems[size_t(index)].String;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return FItems[size_t(index)].Object;
}

void TStringList::Put(int index, const std::string& s) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index);
  Changing();
  FItems[size_t(index)].String = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  FItems[size_t(index)].Object = object;
  Changed();
}

bool TStringList::Find(const std::string& s, int& index) const {
  bool found = false;
  int low = 0, high = GetCount() - 1;
  while (low <= high) {
    const int i = (low + high) / 2;
    const int c = CompareStrings(FItems[size_t(i)].String, s);
    if (c < 0) {
      low = i + 1;
    } else {
      high = i - 1;
      if (c == 0) {
        found = true;
        // Without dupAccept any equal item will do; with it, the first of the run.
        if (FDuplicates != dupAccept) low = i;
      }
    }
  }
  index = low;
  return found;
}

int TStringList::IndexOf(const std::string& s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int i, int j) {
    return list->CompareStrings(list->FItems[size_t(i)].String, list->FItems[size_t(j)].String);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted || GetCount() < 2) return;
  Changing();
  // compare sees the items where they were; the order is applied at the end, so an
  // inconsistent compare cannot lead the sort outside the list.
  std::vector<int> order(FItems.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FItems.size());
  for (int i : order) sorted.push_back(std::move(FItems[size_t(i)]));
  FItems = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (FSorted == value) return;
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (FCaseSensitive == value) return;
  FCaseSensitive = value;
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

// ---- TThreadList ----

TThreadList::TThreadList() : FList(NewObject<TList>()) {}

TThreadList::~TThreadList() {
  TLockGuard guard(FLock);
  FList.reset();
}

TList* TThreadList::LockList() {
  FLock.Enter();
  return FList.get();
}

void TThreadList::UnlockList() { FLock.Leave(); }

void TThreadList::Add(void* item) {
  TLockGuard guard(FLock);
  TList* list = FList.get();
  if (FDuplicates == dupAccept || list->IndexOf(item) < 0) list->Add(item);
  else if (FDuplicates == dupError)
    throw EListError(Format("List does not allow duplicates ($0%x)", {item ? int64_t(uintptr_t(item)) : 0}));
}

void TThreadList::Remove(void* item) {
  TLockGuard guard(FLock);
  FList->Remove(item);
}

void TThreadList::Clear() {
  TLockGuard guard(FLock);
  FList->Clear();
}

// ---- TBits ----

void TBits::SetSize(int size) {
  if (size < 0) throw EBitsError("Bits index out of range");
  FBits.resize(size_t(size), false);
}

bool TBits::GetBits(int index) const {
  if (index < 0 || index >= GetSize()) throw EBitsError("Bits index out of range");
  return FBits[size_t(index)];
}

void TBits::SetBits(int index, bool value) {
  if (index < 0) throw EBitsError("Bits index out of range");
  if (index >= GetSize()) SetSize(index + 1);
  FBits[size_t(index)] = value;
}

int TBits::OpenBit() const {
  const auto it = std::find(FBits.begin(), FBits.end(), false);
  return int(it - FBits.begin());
}

void TStrings::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Strings",
      [this](TReader& reader) {
        BeginUpdate();
        Clear();
        reader.ReadListBegin();
        while (!reader.EndOfList()) Add(reader.ReadString());
        reader.ReadListEnd();
        EndUpdate();
      },
      nullptr, GetCount() > 0);
}
