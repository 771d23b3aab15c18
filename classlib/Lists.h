// The runtime's containers with Delphi's behaviour: a pointer list, string lists (with
// sorting, duplicates and name=value pairs), a locked pointer list and a bit set.
// Indexed properties read as GetX(i) and write as SetX(i, v).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Component.h"
#include "Exceptions.h"
#include "Persistent.h"
#include "SyncObjs.h"

class TStream;

DECLARE_EXCEPTION(EBitsError, Exception);

enum TDuplicates { dupIgnore, dupAccept, dupError };
enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// A list of untyped pointers (it owns nothing). Bad indexes raise EListError
// "List index out of bounds (N)".
class TList : public TObject {
  DECLARE_CLASS(TList, TObject)

  using TListSortCompare = int (*)(void* Item1, void* Item2);

  ~TList() override;
  // Clears while descendants still see Notify.
  void BeforeDestruction() override { Clear(); }

  int Add(void* Item);  // the new index
  void Insert(int Index, void* Item);  // 0..Count
  void Delete(int Index);
  int Remove(void* Item);  // the index it had, -1 when absent
  int IndexOf(const void* Item) const;
  virtual void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void Pack();  // drops the nil items
  void Sort(TListSortCompare Compare);
  void* First() const { return GetItems(0); }
  void* Last() const { return GetItems(GetCount() - 1); }

  int GetCount() const { return int(FItems.size()); }
  void SetCount(int Count);  // new items are nil
  int GetCapacity() const { return FCapacity; }
  void SetCapacity(int Capacity);  // not below Count: EListError
  void* GetItems(int Index) const;
  void SetItems(int Index, void* Item);
  void* operator[](int Index) const { return GetItems(Index); }

 protected:
  // Told of every non-nil item that enters or leaves the list.
  virtual void Notify(void* /*item*/, TListNotification /*action*/) {}
  [[noreturn]] static void Error(const char* Message, int Data);

 private:
  void Grow();
  std::vector<void*> FItems;
  int FCapacity = 0;
};

// Strings with attached objects. Derived lists store them; TStrings builds everything
// else (Text, CommaText, name=value pairs, files and streams) on Get/Put/Insert/Delete.
class TStrings : public TPersistent {
  DECLARE_CLASS(TStrings, TPersistent)

  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* Object);
  void AddStrings(TStrings* Strings);
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void InsertObject(int Index, const std::string& S, TObject* Object);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);
  // Copies strings and objects from another TStrings; other sources as TPersistent.
  void Assign(TPersistent* Source) override;

  // Comparisons go through CompareStrings: ignoring case unless a list says otherwise.
  virtual int IndexOf(const std::string& S) const;
  int IndexOfName(const std::string& Name) const;
  int IndexOfObject(const TObject* Object) const;

  // Nested pairs: a change notification is sent once, by the outermost pair.
  void BeginUpdate();
  void EndUpdate();

  virtual int GetCount() const = 0;
  std::string GetStrings(int Index) const { return Get(Index); }
  void SetStrings(int Index, const std::string& S) { Put(Index, S); }
  std::string operator[](int Index) const { return Get(Index); }
  TObject* GetObjects(int Index) const { return GetObject(Index); }
  void SetObjects(int Index, TObject* Object) { PutObject(Index, Object); }
  // "name=value" lines: the name part of line index, and the value of the first line
  // with that name ("" when none). Setting "" deletes the line.
  std::string GetNames(int Index) const;
  std::string GetValues(const std::string& Name) const;
  void SetValues(const std::string& Name, const std::string& Value);

  // Each line followed by CR LF. Setting splits at CR LF, CR or LF.
  std::string GetText() const { return GetTextStr(); }
  void SetText(std::string_view Text) { SetTextStr(Text); }
  // Comma-separated, items with blanks, commas or quotes in double quotes.
  std::string GetCommaText() const;
  void SetCommaText(std::string_view Text);

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  void LoadFromStream(TStream& Stream);  // from the stream's position to its end
  void SaveToStream(TStream& Stream) const;

  // Stored forms hold the lines as the list property "Strings".
  void DefineProperties(TFiler& Filer) override;

 protected:
  virtual std::string Get(int Index) const = 0;
  virtual TObject* GetObject(int /*index*/) const { return nullptr; }
  virtual void Put(int Index, const std::string& S);
  virtual void PutObject(int /*index*/, TObject* /*object*/) {}
  virtual std::string GetTextStr() const;
  virtual void SetTextStr(std::string_view Text);
  virtual void SetUpdateState(bool /*updating*/) {}
  virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
  int GetUpdateCount() const { return FUpdateCount; }
  [[noreturn]] static void Error(const char* Message, int Data);

 private:
  int FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

// The string list. Sorted lists keep their order (Insert and SetStrings are refused
// with EStringListError) and apply Duplicates on Add.
class TStringList : public TStrings {
  DECLARE_CLASS(TStringList, TStrings)

  ~TStringList() override;

  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* Object) override;
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* Object) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const std::string& S) const override;
  // Binary search of a sorted list: whether s is there, and its index or the index
  // where it would go.
  virtual bool Find(const std::string& S, int& Index) const;
  virtual void Sort();
  // compare(list, i, j) < 0 when item i goes before item j.
  virtual void CustomSort(const TStringListSortCompare& Compare);

  int GetCount() const override { return int(FItems.size()); }

  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  std::string Get(int Index) const override;
  TObject* GetObject(int Index) const override;
  void Put(int Index, const std::string& S) override;
  void PutObject(int Index, TObject* Object) override;
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const std::string& S1, const std::string& S2) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    std::string String;
    TObject* Object;
  };
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const std::string& S, TObject* Object);

  std::vector<TStringItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

// A pointer list behind a re-entrant lock. LockList returns the list, locked until the
// matching UnlockList; Add ignores an item already there unless Duplicates says
// otherwise (dupError raises EListError).
class TThreadList : public TObject {
  DECLARE_CLASS(TThreadList, TObject)

  TThreadList();
  ~TThreadList() override;

  void Add(void* Item);
  void Remove(void* Item);
  void Clear();
  TList* LockList();
  void UnlockList();
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

 private:
  TCriticalSection FLock;
  TOwned<TList> FList;
  TDuplicates FDuplicates = dupIgnore;
};

// A growable set of bits. Reading outside 0..Size-1 or writing below 0 raises
// EBitsError "Bits index out of range"; writing beyond Size grows it.
class TBits : public TObject {
  DECLARE_CLASS(TBits, TObject)

  int GetSize() const { return int(FBits.size()); }
  void SetSize(int Size);
  bool GetBits(int Index) const;
  void SetBits(int Index, bool Value);
  // The first clear bit; Size when every bit is set.
  int OpenBit() const;

 private:
  std::vector<bool> FBits;
};
