// Pointer lists, string lists, the locked list and the bit set.
#include "classlib/Lists.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "../support/MessageOf.h"

namespace {

// Turns a small number into a pointer that serves as a list item; it is compared and converted
// back, not dereferenced. P(0) would be a null item, so the tests number their items from 1.
void* P(intptr_t n) { return reinterpret_cast<void*>(n); }

using testsupport::MessageOf;

// Copies the lines out in index order, so a whole list can be compared with a literal in one
// expectation and a failure prints both sides.
std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> v;
  for (int i = 0; i < s.GetCount(); ++i) v.push_back(s[i]);
  return v;
}

using V = std::vector<std::string>;

TEST(TList, KeepsOrderAndReportsBadIndexes) {
  TOwned<TList> list(NewObject<TList>());
  EXPECT_EQ(list->Add(P(1)), 0);
  EXPECT_EQ(list->Add(P(3)), 1);
  // Index 1 pushes the 3 up to index 2. The insert at 3 equals the count at that moment, which is
  // allowed and appends.
  list->Insert(1, P(2));
  list->Insert(3, nullptr);
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_GE(list->GetCapacity(), 4);
  EXPECT_EQ(list->IndexOf(P(3)), 2);
  EXPECT_EQ(list->Remove(P(7)), -1);
  // Drops the null entry and keeps the order of the others, so four items become 1, 2, 3.
  list->Pack();
  EXPECT_EQ(list->GetCount(), 3);
  // The exchange turns 1, 2, 3 into 3, 2, 1; moving index 0 to index 1 then gives 2, 3, 1.
  list->Exchange(0, 2);
  list->Move(0, 1);
  EXPECT_EQ(list->GetItems(0), P(2));
  EXPECT_EQ(list->GetItems(1), P(3));
  EXPECT_EQ(list->Last(), P(1));
  list->Sort([](void* a, void* b) { return int(intptr_t(a) - intptr_t(b)); });
  EXPECT_EQ(list->First(), P(1));
  EXPECT_EQ(list->GetItems(2), P(3));
  EXPECT_EQ(MessageOf<EListError>([&] { list->GetItems(3); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EListError>([&] { list->Delete(-1); }), "List index out of bounds (-1)");
  // Insert accepts an index up to the count, here 3, so 5 is well outside while 3 would have
  // appended.
  EXPECT_EQ(MessageOf<EListError>([&] { list->Insert(5, nullptr); }), "List index out of bounds (5)");
  // The capacity may not drop below the three items held.
  EXPECT_EQ(MessageOf<EListError>([&] { list->SetCapacity(1); }), "List capacity out of bounds (1)");
  EXPECT_EQ(MessageOf<EListError>([&] { list->SetCount(-1); }), "List count out of bounds (-1)");
  // Raising the count from 3 to 5 fills the new places with null.
  list->SetCount(5);
  EXPECT_EQ(list->GetItems(4), nullptr);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCapacity(), 0);
}

TEST(TList, DescendantsAreToldOfItemsLeavingEvenWhenFreed) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // function around it.
  static std::vector<std::string> told;
  struct TTold : TList {
    void Notify(void* item, TListNotification action) override {
      told.push_back((action == lnAdded ? "+" : "-") + std::to_string(intptr_t(item)));
    }
  };
  // A static outlives the test body, so a repeated run in the same process would otherwise start
  // with old entries.
  told.clear();
  TTold* list = NewObject<TTold>();
  list->Add(P(1));
  list->Add(nullptr);  // nil items are not announced
  list->Add(P(2));
  // Replacing an item announces the old one as leaving before the new one as added: "-1", then
  // "+3".
  list->SetItems(0, P(3));
  list->Delete(1);
  // The items left, 3 and 2, are announced from the end backwards. A base class destructor could
  // no longer reach TTold's Notify, so these two entries also show that the list is emptied while
  // the object is still whole.
  list->Free();
  EXPECT_EQ(told, (V{"+1", "+2", "-1", "+3", "-2", "-3"}));
}

TEST(TStringList, SortedListsKeepOrderAndApplyDuplicates) {
  TOwned<TStringList> list(NewObject<TStringList>());
  // The text goes in while the list is unsorted; SetSorted then has to sort lines that are already
  // there.
  list->SetText("pear\r\nApple\r\nfig\r\n");
  list->SetSorted(true);
  EXPECT_EQ(Lines(*list), (V{"Apple", "fig", "pear"}));
  EXPECT_EQ(list->Add("apple"), 0);  // dupIgnore: the existing index, not added
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->Add("banana"), 1);
  list->SetDuplicates(dupError);
  // The comparison ignores case, so "FIG" collides with the stored "fig".
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Add("FIG"); }), "String list does not allow duplicates");
  list->SetDuplicates(dupAccept);
  list->Add("FIG");
  EXPECT_EQ(list->GetCount(), 5);
  // Starts at a value no search returns here, so the next check proves that Find wrote the index.
  int index = -1;
  EXPECT_TRUE(list->Find("fig", index));
  EXPECT_EQ(index, 2);  // the first of the equal run
  EXPECT_FALSE(list->Find("cherry", index));
  EXPECT_EQ(index, 2);  // where it would go
  // A caller who picks the position, or replaces a line in place, could break the order, so a
  // sorted list refuses both. Delete keeps the order and fails below just for its index.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Insert(0, "zz"); }), "Operation not allowed on sorted string list");
  EXPECT_THROW(list->SetStrings(0, "zz"), EStringListError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Delete(9); }), "List index out of bounds (9)");
}

TEST(TStringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  // The three names are added in alphabetical order, so the expected indexes hold for the unsorted
  // and the sorted list alike.
  for (bool sorted : {false, true}) {
    TOwned<TStringList> list(NewObject<TStringList>());
    list->SetSorted(sorted);
    list->Add("Alpha");
    list->Add("beta");
    list->Add("Gamma");
    EXPECT_EQ(list->IndexOf("BETA"), 1);
    EXPECT_EQ(list->IndexOf("gamma"), 2);
    EXPECT_EQ(list->IndexOf("delta"), -1);
    list->SetCaseSensitive(true);
    EXPECT_EQ(list->IndexOf("BETA"), -1);
    EXPECT_EQ(list->IndexOf("beta"), 1);
  }
}

TEST(TStringList, TextSplitsAtAnyLineBreakAndJoinsWithCrLf) {
  TOwned<TStringList> list(NewObject<TStringList>());
  // CR LF counts as one break, but LF CR as two, which gives "a", "", "b". A break at the end
  // closes the last line and adds no empty one, so "\r\n" is one empty line and an empty text has
  // none.
  const struct {
    const char* text;
    V lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},  {"a\nb", {"a", "b"}},     {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\rb", {"a", "", "b"}}, {"", {}},
      {"\r\n", {""}},              {" x \t", {" x \t"}},
  };
  for (const auto& c : cases) {
    list->SetText(c.text);
    EXPECT_EQ(Lines(*list), c.lines) << c.text;
  }
  list->SetText("one\ntwo");
  // The last line gets its break too, although the text that was set had none there.
  EXPECT_EQ(list->GetText(), "one\r\ntwo\r\n");
  TOwned<TStringList> copy(NewObject<TStringList>());
  copy->SetText(list->GetText());
  EXPECT_EQ(Lines(*copy), Lines(*list));
}

TEST(TStringList, CommaTextQuotesWhatNeedsIt) {
  TOwned<TStringList> list(NewObject<TStringList>());
  // Five lines, the last one empty; all but "plain" need quotes, and a quote inside a line is
  // doubled.
  list->SetText("plain\r\ntwo words\r\nsay \"hi\"\r\na,b\r\n\r\n");
  const std::string comma = list->GetCommaText();
  EXPECT_EQ(comma, "plain,\"two words\",\"say \"\"hi\"\"\",\"a,b\",\"\"");
  TOwned<TStringList> back(NewObject<TStringList>());
  back->SetCommaText(comma);
  EXPECT_EQ(Lines(*back), Lines(*list));
  back->SetCommaText("  a  b,c , \"d e\",,x");  // blanks separate too
  // Blanks around a comma belong to that one separator, while two commas in a row enclose an empty
  // line.
  EXPECT_EQ(Lines(*back), (V{"a", "b", "c", "d e", "", "x"}));
  back->Clear();
  back->Add("");
  EXPECT_EQ(back->GetCommaText(), "\"\"");
}

TEST(TStringList, NamesValuesObjectsAndEditing) {
  TOwned<TStringList> list(NewObject<TStringList>());
  // Stands for any attached object. It is declared after the list and so freed before it: the list
  // keeps the address but does not own the object.
  TOwned<TStringList> tag(NewObject<TStringList>());
  list->Add("Rate=44100");
  list->AddObject("Bits=16", tag.get());
  list->Add("plain");
  EXPECT_EQ(list->GetNames(0), "Rate");
  EXPECT_EQ(list->GetNames(2), "");
  EXPECT_EQ(list->GetValues("bits"), "16");
  EXPECT_EQ(list->GetValues("none"), "");
  EXPECT_EQ(list->IndexOfName("RATE"), 0);
  EXPECT_EQ(list->IndexOfObject(tag.get()), 1);
  // Finds the line by its name and rewrites it in place; a name not yet present, as "Mode" below,
  // adds a line at the end.
  list->SetValues("Bits", "8");
  EXPECT_EQ(list->GetStrings(1), "Bits=8");
  EXPECT_EQ(list->GetObjects(1), tag.get());  // the object stays with its line
  list->SetValues("Mode", "mono");
  EXPECT_EQ(list->GetStrings(3), "Mode=mono");
  // An empty value deletes the whole line, so "Bits=8" moves up to index 0.
  list->SetValues("Rate", "");
  EXPECT_EQ(Lines(*list), (V{"Bits=8", "plain", "Mode=mono"}));
  // Bits, plain, Mode becomes Mode, Bits, plain by the move and Mode, plain, Bits by the exchange;
  // the tag has to travel along to index 2.
  list->Move(2, 0);
  list->Exchange(1, 2);
  EXPECT_EQ(Lines(*list), (V{"Mode=mono", "plain", "Bits=8"}));
  EXPECT_EQ(list->GetObjects(2), tag.get());
  // Orders by length: 5, 6 and 9 characters.
  list->CustomSort([](TStringList* l, int a, int b) { return int(l->GetStrings(a).size()) - int(l->GetStrings(b).size()); });
  EXPECT_EQ(Lines(*list), (V{"plain", "Bits=8", "Mode=mono"}));

  TOwned<TStringList> copy(NewObject<TStringList>());
  copy->Add("old");
  copy->Assign(list.get());
  EXPECT_EQ(Lines(*copy), Lines(*list));
  EXPECT_EQ(copy->GetObjects(1), tag.get());
  EXPECT_THROW(copy->Assign(nullptr), EConvertError);
  copy->Assign(copy.get());  // itself: unchanged
  EXPECT_EQ(Lines(*copy), Lines(*list));
  // Adding a list to itself must stop at the three lines it had at the start; a loop that followed
  // the growing count would not end.
  copy->AddStrings(copy.get());
  EXPECT_EQ(copy->GetCount(), 6);
}

TEST(TStringList, ChangeEventsFireOncePerUpdateBlock) {
  TOwned<TStringList> list(NewObject<TStringList>());
  int changing = 0, changed = 0;
  list->OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, list.get());
    ++changing;
  };
  list->OnChange = [&](TObject*) { ++changed; };
  list->Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  // Update blocks nest: OnChanging fires as the outer one opens, and OnChange waits for the
  // EndUpdate that closes it.
  list->BeginUpdate();
  list->BeginUpdate();
  list->Add("b");
  list->Delete(0);
  list->EndUpdate();
  EXPECT_EQ(changed, 1);
  list->EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list->SetText("x\ny\nz");  // one change for the whole text
  EXPECT_EQ(changed, 3);
}

TEST(TStringList, FilesAndStreamsRoundTrip) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string name = std::string(dir) + "sonarwick_lists_test.txt";
  TOwned<TStringList> list(NewObject<TStringList>());
  list->SetText("first\nsecond line\n\nlast");
  list->SaveToFile(name);
  // Reads the bytes back without the string list, so an error shared by its saving and loading
  // cannot hide.
  TOwned<TMemoryStream> raw(NewObject<TMemoryStream>());
  raw->LoadFromFile(name);
  EXPECT_EQ(std::string(static_cast<char*>(raw->GetMemory()), size_t(raw->GetSize())),
            "first\r\nsecond line\r\n\r\nlast\r\n");
  TOwned<TStringList> back(NewObject<TStringList>());
  back->LoadFromFile(name);
  EXPECT_EQ(Lines(*back), Lines(*list));
  // "first" and its CR LF take seven bytes, so reading starts at the second line.
  raw->SetPosition(7);  // a stream is read from its position
  back->LoadFromStream(*raw);
  EXPECT_EQ(back->GetStrings(0), "second line");
  DeleteFile(name);
  EXPECT_THROW(back->LoadFromFile(name), EFOpenError);
}

TEST(TThreadList, TwoThreadsAddAndRemoveUnderTheLock) {
  TOwned<TThreadList> shared(NewObject<TThreadList>());
  // With bases 0 and 100000 the two threads' items never coincide. Each even step removes the odd
  // item added just before it, which leaves 1000 items per thread.
  auto work = [&](intptr_t base) {
    for (intptr_t i = 1; i <= 2000; ++i) {
      shared->Add(P(base + i));
      if (i % 2 == 0) shared->Remove(P(base + i - 1));
      // The lock is re-entrant: a holder may call the list's own methods.
      TList* l = shared->LockList();
      shared->Add(P(base + i));  // already there: ignored
      (void)l;
      shared->UnlockList();
    }
  };
  std::thread a(work, 0), b(work, 100000);
  a.join();
  b.join();
  TList* list = shared->LockList();
  EXPECT_EQ(list->GetCount(), 2000);  // the even items of both threads
  for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(intptr_t(list->GetItems(i)) % 2, 0);
  shared->UnlockList();
  shared->SetDuplicates(dupError);
  // Item 2 is an even one of the first thread and so still in the list.
  EXPECT_THROW(shared->Add(P(2)), EListError);
  shared->SetDuplicates(dupAccept);
  shared->Add(P(2));
  // LockList takes the lock even when used inside an expression, so the UnlockList after it is
  // needed.
  EXPECT_EQ(shared->LockList()->GetCount(), 2001);
  shared->UnlockList();
  shared->Clear();
  EXPECT_EQ(shared->LockList()->GetCount(), 0);
  shared->UnlockList();
}

TEST(TBits, GrowsOnWriteAndFindsTheFirstClearBit) {
  TOwned<TBits> bits(NewObject<TBits>());
  EXPECT_EQ(bits->OpenBit(), 0);
  bits->SetBits(0, true);
  bits->SetBits(1, true);
  EXPECT_EQ(bits->GetSize(), 2);
  EXPECT_EQ(bits->OpenBit(), 2);  // all set: Size
  // Writing even a clear bit beyond the end grows the set, here from 2 to 10 bits.
  bits->SetBits(9, false);
  EXPECT_EQ(bits->GetSize(), 10);
  EXPECT_EQ(bits->OpenBit(), 2);
  bits->SetBits(1, false);
  EXPECT_EQ(bits->OpenBit(), 1);
  // Reading does not grow the set: with 10 bits, index 9 is the last one allowed.
  EXPECT_EQ(MessageOf<EBitsError>([&] { bits->GetBits(10); }), "Bits index out of range");
  EXPECT_THROW(bits->SetBits(-1, true), EBitsError);
  bits->SetSize(1);
  EXPECT_TRUE(bits->GetBits(0));
}

}  // namespace
