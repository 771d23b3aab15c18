/*
 * Implements the container classes: a list of untyped pointers, string lists with attached
 * objects, a locked pointer list and a growing bit set. TStrings builds its text, name=value,
 * comma text and stream work on a few primitives such as Get, Insert and Delete, which TStringList
 * supplies over its item array. TList reports items coming and going through Notify, while
 * TStringList brackets its changes with Changing and Changed. BeginUpdate and EndUpdate nest and
 * hold those events back until the outermost pair closes, so each BeginUpdate needs its EndUpdate.
 */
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

void TList::Error(const char* Message, int Data) { throw EListError(Format(Message, {Data})); }

// Grows in steps that widen with the list: 0, 4, 8, 12, 28, 44, 60, 76, then by a quarter, so 76
// goes to 95.
void TList::Grow() {
  const int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + delta);
}

int TList::Add(void* Item) {
  const int index = GetCount();
  Insert(index, Item);
  return index;
}

void TList::Insert(int Index, void* Item) {
  // Index may equal the count, which appends; Add relies on this.
  if (Index < 0 || Index > GetCount()) Error(IndexError, Index);
  if (GetCount() == FCapacity) Grow();
  FItems.insert(FItems.begin() + Index, Item);
  if (Item) Notify(Item, lnAdded);
}

void TList::Delete(int Index) {
  // GetItems also does the range check, so it must come before the erase. Notify runs last and
  // sees the list without the item. Null entries are never reported.
  void* item = GetItems(Index);
  FItems.erase(FItems.begin() + Index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* Item) {
  const int index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

int TList::IndexOf(const void* Item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// The order matters: SetCount(0) removes the items with their notifications, and SetCapacity
// refuses a capacity below the count.
void TList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= GetCount()) Error(IndexError, Index1);
  if (Index2 < 0 || Index2 >= GetCount()) Error(IndexError, Index2);
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

// NewIndex is the position after the item has been taken out: moving 0 to 2 in A B C D gives B C A
// D. The item stays in the list, so nothing is notified.
void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= GetCount()) Error(IndexError, NewIndex);
  void* item = GetItems(CurIndex);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, item);
}

// Drops the null entries and keeps the order of the rest. Nulls were never announced, so no
// notifications are due, and the capacity stays.
void TList::Pack() {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(TListSortCompare Compare) {
  // A merge sort stays inside the list even when compare is not a consistent order.
  std::stable_sort(FItems.begin(), FItems.end(), [Compare](void* A, void* B) { return Compare(A, B) < 0; });
}

// Growing fills with nulls. Shrinking deletes from the end one by one, so that each item that is
// not null gets its lnDeleted.
void TList::SetCount(int Count) {
  if (Count < 0 || Count > MaxListSize) Error("List count out of bounds (%d)", Count);
  if (Count > FCapacity) SetCapacity(Count);
  if (Count > GetCount()) FItems.resize(size_t(Count), nullptr);
  else
    while (GetCount() > Count) Delete(GetCount() - 1);
}

void TList::SetCapacity(int Capacity) {
  if (Capacity < GetCount() || Capacity > MaxListSize) Error("List capacity out of bounds (%d)", Capacity);
  FCapacity = Capacity;
  // Swapping with an empty vector releases the memory, which clear would keep.
  if (Capacity == 0) std::vector<void*>().swap(FItems);
  else FItems.reserve(size_t(Capacity));
}

void* TList::GetItems(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error(IndexError, Index);
  return FItems[size_t(Index)];
}

// The new pointer is in place before the old one is reported as deleted. Storing the same pointer
// again reports nothing, so an item still in the list is not announced as removed.
void TList::SetItems(int Index, void* Item) {
  void* old = GetItems(Index);
  if (Item == old) return;
  FItems[size_t(Index)] = Item;
  if (old) Notify(old, lnDeleted);
  if (Item) Notify(Item, lnAdded);
}

// ---- TStrings ----

void TStrings::Error(const char* Message, int Data) { throw EStringListError(Format(Message, {Data})); }

int TStrings::Add(const std::string& S) {
  const int index = GetCount();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const std::string& S, TObject* Object) {
  const int index = Add(S);
  PutObject(index, Object);
  return index;
}

void TStrings::AddStrings(TStrings* Strings) {
  BeginUpdate();
  try {
    const int count = Strings->GetCount();  // once: strings may be this list
    for (int i = 0; i < count; ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
  } catch (...) {
    // The update count has to be restored on an exception too, or the list would stay silent from
    // then on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* Object) {
  Insert(Index, S);
  PutObject(Index, Object);
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    // Copies of the first entry, since the Put below overwrites it.
    const std::string s = Get(Index1);
    TObject* object = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    const std::string s = Get(CurIndex);
    TObject* object = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
  auto* strings = dynamic_cast<TStrings*>(Source);
  if (!strings) {
    TPersistent::Assign(Source);
    return;
  }
  // Clear would empty the source as well if a list were assigned to itself.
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

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
  return AnsiCompareText(S1, S2);
}

int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

// Splits at the first '=' and skips lines without one, so a bare "Name" line is not a match.
int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < GetCount(); ++i) {
    const std::string s = Get(i);
    const size_t p = s.find('=');
    if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* Object) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == Object) return i;
  return -1;
}

void TStrings::BeginUpdate() {
  // Called while the count is still 0, because TStringList::Changing fires only then. EndUpdate
  // mirrors this by counting down first, so that Changed sees 0.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (--FUpdateCount == 0) SetUpdateState(false);
}

// Replaces by deleting and inserting again; the object is fetched first so that it stays with the
// new string.
void TStrings::Put(int Index, const std::string& S) {
  TObject* object = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, object);
}

std::string TStrings::GetNames(int Index) const {
  const std::string s = Get(Index);
  const size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

// Takes everything after the first '=', so "a=b=c" gives "b=c" for "a". A missing name and an
// empty value both give an empty string.
std::string TStrings::GetValues(const std::string& Name) const {
  const int i = IndexOfName(Name);
  if (i < 0) return {};
  const std::string s = Get(i);
  return s.substr(s.find('=') + 1);
}

// An empty Value removes the entry. An existing name keeps its position, and a new one is added at
// the end.
void TStrings::SetValues(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  if (!Value.empty()) {
    if (i < 0) i = Add("");
    Put(i, Name + "=" + Value);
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

// Accepts CR, LF or CRLF as one line break. A blank line between two breaks becomes an empty
// string, but a break at the very end adds no further line, so text from GetTextStr gives back the
// same number of lines.
void TStrings::SetTextStr(std::string_view Text) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (i < Text.size()) {
      const size_t start = i;
      while (i < Text.size() && Text[i] != '\r' && Text[i] != '\n') ++i;
      Add(std::string(Text.substr(start, i - start)));
      if (i < Text.size() && Text[i] == '\r') ++i;
      if (i < Text.size() && Text[i] == '\n') ++i;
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
    const bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char C) {
      // The cast keeps bytes above 127 from being negative, which would count them as blanks where
      // char is signed.
      return static_cast<unsigned char>(C) <= ' ' || C == '"' || C == ',';
    });
    text += quote ? AnsiQuotedStr(s, '"') : s;
  }
  return text;
}

void TStrings::SetCommaText(std::string_view Text) {
  // The bounds check lets the skipping loops below run up to the end of the text without a test of
  // their own.
  auto blank = [&](size_t I) { return I < Text.size() && static_cast<unsigned char>(Text[I]) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (blank(i)) ++i;
    while (i < Text.size()) {
      if (Text[i] == '"') {
        // Takes i by reference and moves it past the closing quote; the loop depends on that to
        // advance.
        Add(AnsiExtractQuotedStr(Text, i, '"'));
      } else {
        const size_t start = i;
        while (i < Text.size() && !blank(i) && Text[i] != ',') ++i;
        Add(std::string(Text.substr(start, i - start)));
      }
      while (blank(i)) ++i;
      // Blanks alone also separate items, so a b,c gives three. Two commas in a row give an empty
      // item between them, while a single comma at the end gives none.
      if (i < Text.size() && Text[i] == ',') {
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

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TStrings::LoadFromStream(TStream& Stream) {
  // Only the rest of the stream from its current position is read; a position past the end counts
  // as no text.
  const int64_t size = Stream.GetSize() - Stream.GetPosition();
  std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
  Stream.ReadBuffer(text.data(), int32_t(text.size()));
  SetTextStr(text);
}

void TStrings::SaveToStream(TStream& Stream) const {
  const std::string text = GetTextStr();
  Stream.WriteBuffer(text.data(), int32_t(text.size()));
}

// ---- TStringList ----

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error(IndexError, Index);
}

void TStringList::Changed() {
  if (GetUpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (GetUpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, TObject* Object) {
  int index = GetCount();
  // Find leaves the insertion position in index even when it returns false, which keeps the list
  // in order. An unsorted list skips the search, appends and allows duplicates whatever
  // FDuplicates says.
  if (FSorted && Find(S, index)) {
    switch (FDuplicates) {
      // The existing entry stays as it is; the Object passed in is not stored.
      case dupIgnore: return index;
      case dupError: throw EStringListError("String list does not allow duplicates");
      case dupAccept: break;
    }
  }
  InsertItem(index, S, Object);
  return index;
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* Object) {
  // A caller's position could break the order that Find needs. AddObject calls InsertItem directly
  // and so is not stopped here.
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  if (Index < 0 || Index > GetCount()) Error(IndexError, Index);
  InsertItem(Index, S, Object);
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* Object) {
  Changing();
  FItems.insert(FItems.begin() + Index, TStringItem{S, Object});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
  Changed();
}

std::string TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].String;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Object;
}

void TStringList::Put(int Index, const std::string& S) {
  // Changing a string in place could break the sort order. PutObject has no such check, since
  // objects play no part in the order.
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].String = S;
  Changed();
}

void TStringList::PutObject(int Index, TObject* Object) {
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].Object = Object;
  Changed();
}

// Binary search that needs the items ordered by this same CompareStrings. Items before low are
// smaller than S and those after high are not, so low ends as the insertion position. In a, b, c a
// search for bb looks at b, then c, and returns false with Index 2.
bool TStringList::Find(const std::string& S, int& Index) const {
  bool found = false;
  int low = 0, high = GetCount() - 1;
  while (low <= high) {
    const int i = (low + high) / 2;
    const int c = CompareStrings(FItems[size_t(i)].String, S);
    if (c < 0) {
      low = i + 1;
    } else {
      // Going on to the left after a match finds the first of equal items: in a, b, b, c with
      // dupAccept, b is met at 1, a is rejected at 0, and Index is 1.
      high = i - 1;
      if (c == 0) {
        found = true;
        // Without dupAccept any equal item will do; with it, the first of the run.
        if (FDuplicates != dupAccept) low = i;
      }
    }
  }
  Index = low;
  return found;
}

// Only a sorted list can use the binary search; the others are scanned from the start.
int TStringList::IndexOf(const std::string& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList* List, int I, int J) {
    return List->CompareStrings(List->FItems[size_t(I)].String, List->FItems[size_t(J)].String);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list is left alone, since another order would break Find. SetSorted and
  // SetCaseSensitive therefore call Sort while FSorted is false.
  if (FSorted || GetCount() < 2) return;
  Changing();
  // compare sees the items where they were; the order is applied at the end, so an
  // inconsistent compare cannot lead the sort outside the list.
  std::vector<int> order(FItems.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int A, int B) { return Compare(this, A, B) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FItems.size());
  // The strings are moved out only now, after the last comparison has read them.
  for (int i : order) sorted.push_back(std::move(FItems[size_t(i)]));
  FItems = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The other comparison may order the items differently, so a sorted list is sorted again.
  // FSorted is lowered meanwhile because CustomSort does nothing while it is set.
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

// ---- TThreadList ----

TThreadList::TThreadList() : FList(NewObject<TList>()) {}

TThreadList::~TThreadList() {
  // Waits for a thread that still holds the list before freeing it.
  TLockGuard guard(FLock);
  FList.reset();
}

// Returns with the lock held. Each call needs an UnlockList, and the pointer may be used only
// until then.
TList* TThreadList::LockList() {
  FLock.Enter();
  return FList.get();
}

void TThreadList::UnlockList() { FLock.Leave(); }

void TThreadList::Add(void* Item) {
  TLockGuard guard(FLock);
  TList* list = FList.get();
  // dupAccept skips the linear search. A duplicate under dupIgnore is dropped silently, and the
  // guard releases the lock when dupError throws.
  if (FDuplicates == dupAccept || list->IndexOf(Item) < 0) list->Add(Item);
  else if (FDuplicates == dupError)
    throw EListError(Format("List does not allow duplicates ($0%x)", {Item ? int64_t(uintptr_t(Item)) : 0}));
}

void TThreadList::Remove(void* Item) {
  TLockGuard guard(FLock);
  FList->Remove(Item);
}

void TThreadList::Clear() {
  TLockGuard guard(FLock);
  FList->Clear();
}

// ---- TBits ----

void TBits::SetSize(int Size) {
  if (Size < 0) throw EBitsError("Bits index out of range");
  FBits.resize(size_t(Size), false);
}

bool TBits::GetBits(int Index) const {
  if (Index < 0 || Index >= GetSize()) throw EBitsError("Bits index out of range");
  return FBits[size_t(Index)];
}

void TBits::SetBits(int Index, bool Value) {
  if (Index < 0) throw EBitsError("Bits index out of range");
  // Writing past the end grows the set, even when Value is false, and the bits in between are
  // false. GetBits raises an error there instead.
  if (Index >= GetSize()) SetSize(Index + 1);
  FBits[size_t(Index)] = Value;
}

// The first clear bit, or the size when all are set; passing that result to SetBits then adds a
// new bit.
int TBits::OpenBit() const {
  const auto it = std::find(FBits.begin(), FBits.end(), false);
  return int(it - FBits.begin());
}

// Lets a stored form carry the strings as a list under "Strings". Loading replaces the current
// content, and the update bracket turns the many Add calls into one pair of events.
void TStrings::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](TReader& Reader) {
        BeginUpdate();
        Clear();
        Reader.ReadListBegin();
        while (!Reader.EndOfList()) Add(Reader.ReadString());
        Reader.ReadListEnd();
        EndUpdate();
      },
      nullptr, GetCount() > 0);
}
