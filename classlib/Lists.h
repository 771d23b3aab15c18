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

  using TListSortCompare = int (*)(void* item1, void* item2);

  ~TList() override;
  // Clears while descendants still see Notify.
  void BeforeDestruction() override { Clear(); }

  int Add(void* item);  // the new index
  void Insert(int index, void* item);  // 0..Count
  void Delete(int index);
  int Remove(void* item);  // the index it had, -1 when absent
  int IndexOf(const void* item) const;
  virtual void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void Pack();  // drops the nil items
  void Sort(TListSortCompare compare);
  void* First() const { return GetItems(0); }
  void* Last() const { return GetItems(GetCount() - 1); }

  int GetCount() const { return int(FItems.size()); }
  void SetCount(int count);  // new items are nil
  int GetCapacity() const { return FCapacity; }
  void SetCapacity(int capacity);  // not below Count: EListError
  void* GetItems(int index) const;
  void SetItems(int index, void* item);
  void* operator[](int index) const { return GetItems(index); }

 protected:
  // Told of every non-nil item that enters or leaves the list.
  virtual void Notify(void* /*item*/, TListNotification /*action*/) {}
  [[noreturn]] static void Error(const char* message, int data);

 private:
  void Grow();
  std::vector<void*> FItems;
  int FCapacity = 0;
};

// Strings with attached objects. Derived lists store them; TStrings builds everything
// else (Text, CommaText, name=value pairs, files and streams) on Get/Put/Insert/Delete.
class TStrings : public TPersistent {
  DECLARE_CLASS(TStrings, TPersistent)

  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  void AddStrings(TStrings* strings);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  // Copies strings and objects from another TStrings; other sources as TPersistent.
  void Assign(TPersistent* source) override;

  // Comparisons go through CompareStrings: ignoring case unless a list says otherwise.
  virtual int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const TObject* object) const;

  // Nested pairs: a change notification is sent once, by the outermost pair.
  void BeginUpdate();
  void EndUpdate();

  virtual int GetCount() const = 0;
  std::string GetStrings(int index) const { return Get(index); }
  void SetStrings(int index, const std::string& s) { Put(index, s); }
  std::string operator[](int index) const { return Get(index); }
  TObject* GetObjects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }
  // "name=value" lines: the name part of line index, and the value of the first line
  // with that name ("" when none). Setting "" deletes the line.
  std::string GetNames(int index) const;
  std::string GetValues(const std::string& name) const;
  void SetValues(const std::string& name, const std::string& value);

  // Each line followed by CR LF. Setting splits at CR LF, CR or LF.
  std::string GetText() const { return GetTextStr(); }
  void SetText(std::string_view text) { SetTextStr(text); }
  // Comma-separated, items with blanks, commas or quotes in double quotes.
  std::string GetCommaText() const;
  void SetCommaText(std::string_view text);

  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  void LoadFromStream(TStream& stream);  // from the stream's position to its end
  void SaveToStream(TStream& stream) const;

  // Stored forms hold the lines as the list property "Strings".
  void DefineProperties(TFiler& filer) override;

 protected:
  virtual std::string Get(int index) const = 0;
  virtual TObject* GetObject(int /*index*/) const { return nullptr; }
  virtual void Put(int index, const std::string& s);
  virtual void PutObject(int /*index*/, TObject* /*object*/) {}
  virtual std::string GetTextStr() const;
  virtual void SetTextStr(std::string_view text);
  virtual void SetUpdateState(bool /*updating*/) {}
  virtual int CompareStrings(const std::string& s1, const std::string& s2) const;
  int GetUpdateCount() const { return FUpdateCount; }
  [[noreturn]] static void Error(const char* message, int data);

 private:
  int FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

// The string list. Sorted lists keep their order (Insert and SetStrings are refused
// with EStringListError) and apply Duplicates on Add.
class TStringList : public TStrings {
  DECLARE_CLASS(TStringList, TStrings)

  ~TStringList() override;

  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const std::string& s) const override;
  // Binary search of a sorted list: whether s is there, and its index or the index
  // where it would go.
  virtual bool Find(const std::string& s, int& index) const;
  virtual void Sort();
  // compare(list, i, j) < 0 when item i goes before item j.
  virtual void CustomSort(const TStringListSortCompare& compare);

  int GetCount() const override { return int(FItems.size()); }

  bool GetSorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  std::string Get(int index) const override;
  TObject* GetObject(int index) const override;
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  int CompareStrings(const std::string& s1, const std::string& s2) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    std::string String;
    TObject* Object;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);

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

  void Add(void* item);
  void Remove(void* item);
  void Clear();
  TList* LockList();
  void UnlockList();
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }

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
  void SetSize(int size);
  bool GetBits(int index) const;
  void SetBits(int index, bool value);
  // The first clear bit; Size when every bit is set.
  int OpenBit() const;

 private:
  std::vector<bool> FBits;
};
