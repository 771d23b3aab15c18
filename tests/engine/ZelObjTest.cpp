// Component bases: change notification, bevel settings, device-id names, library texts
// and cursors.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Screen.h"
#include "engine/ZelObj.h"

namespace {

// Drives the non-visual parts of the engine and checks what they report. Bevel and component tests
// build their own objects through NewObject, hold them in TOwned and hang lambdas or an override
// on them to count notifications; the rest read global tables and the resources of the running
// module. Steps within a test build on the state left by the steps before, so their order matters.
// The string and cursor tests depend on those resources being linked into the test program itself.
TEST(ZelObject, NestedUpdatesReportOnceAndNeverGoBelowZero) {
  TOwned<TZelBevel> bevel(NewObject<TZelBevel>());
  std::vector<std::string> events;
  bevel->OnChanging = [&](TObject*) { events.push_back("changing"); };
  bevel->OnChange = [&](TObject*) { events.push_back("change"); };
  bevel->BeginUpdate();
  bevel->BeginUpdate();
  bevel->SetBorderWidth(4);  // silent inside the update
  // The count drops from 2 to 1. The list still holds one entry, so neither the second
  // BeginUpdate, the setter nor this inner EndUpdate reported anything.
  bevel->EndUpdate();
  EXPECT_EQ(events, std::vector<std::string>{"changing"});
  bevel->EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));

  // Were the count to fall to -1 here, the next BeginUpdate would bring it to 0 instead of 1.
  bevel->EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(bevel->GetUpdateCount(), 0);
  bevel->BeginUpdate();
  EXPECT_EQ(bevel->GetUpdateCount(), 1) << "a stray EndUpdate must not swallow the next update";
  bevel->EndUpdate();

  // The width is still 4 from the silent set, so setting 4 again reports nothing, while -3 becomes
  // 0 and reports once. The list has no "changing": a setter outside an update raises OnChange
  // alone.
  events.clear();
  bevel->SetBorderWidth(4);  // equal: no change
  bevel->SetBorderWidth(-3);  // clamped to 0
  EXPECT_EQ(bevel->GetBorderWidth(), 0);
  EXPECT_EQ(events, std::vector<std::string>{"change"});
}

TEST(ZelBevel, DefaultsAndBorderExtent) {
  TOwned<TZelBevel> b(NewObject<TZelBevel>());
  EXPECT_EQ(b->GetBevelInner(), bvNone);
  EXPECT_EQ(b->GetBevelOuter(), bvLowered);
  // One number checks both widths: 1 * 10 + 1.
  EXPECT_EQ(b->GetBevelInnerWidth() * 10 + b->GetBevelOuterWidth(), 11);
  EXPECT_EQ(b->GetBorderStyle(), bsNone);
  EXPECT_EQ(b->GetBorderSpaceColor(), 0);
  EXPECT_EQ(b->GetBorderColor(), clBtnFace);
  EXPECT_EQ(b->GetOuterShadowColor(), clBtnShadow);
  EXPECT_EQ(b->GetInnerLightColor(), clBtnHighlight);
  // The lowered outer bevel gives 1; the inner bevel is bvNone and its width of 1 does not count.
  EXPECT_EQ(b->BorderExtent(), 1);

  // The extent adds each bevel width unless its cut is bvNone, the border width, the space, and 1
  // for bsSingle. First row: 2 + 3 + 1 + 1 = 7, the inner width 5 being ignored. Last row: 1 + 2 +
  // 1 + 3 + 1 = 8.
  struct Case {
    TBorderStyle style;
    TBevelCut outer;
    int outerWidth;
    int borderWidth;
    TBevelCut inner;
    int innerWidth;
    int space;
    int extent;
  } cases[] = {
      {bsSingle, bvRaised, 2, 3, bvNone, 5, 1, 7},
      {bsNone, bvNone, 4, 0, bvNone, 4, 0, 0},
      {bsNone, bvSpace, 3, 0, bvSpace, 2, 0, 5},  // a space band counts like a bevel
      {bsSingle, bvLowered, 1, 2, bvRaised, 1, 3, 8},
  };
  // One bevel serves all rows, so each round sets all seven inputs; one left out would carry over
  // from the row before.
  for (const Case& c : cases) {
    b->SetBorderStyle(c.style);
    b->SetBevelOuter(c.outer);
    b->SetBevelOuterWidth(c.outerWidth);
    b->SetBorderWidth(c.borderWidth);
    b->SetBevelInner(c.inner);
    b->SetBevelInnerWidth(c.innerWidth);
    b->SetBorderSpace(c.space);
    EXPECT_EQ(b->BorderExtent(), c.extent) << c.style << c.outer << c.inner;
  }
}

TEST(ZelBevel, AssignCopiesAllSettingsInOneChange) {
  TOwned<TZelBevel> source(NewObject<TZelBevel>());
  TOwned<TZelBevel> target(NewObject<TZelBevel>());
  // The cuts, widths, style and space differ from a new bevel's defaults and the colours from each
  // other, so a setting that Assign skips or swaps shows up in the comparison below.
  source->SetBevelInner(bvRaised);
  source->SetBevelOuter(bvSpace);
  source->SetBevelInnerWidth(3);
  source->SetBevelOuterWidth(4);
  source->SetBorderStyle(bsSingle);
  source->SetBorderWidth(5);
  source->SetBorderSpace(6);
  source->SetBorderColor(0x010203);
  source->SetBorderSpaceColor(0x040506);
  source->SetInnerLightColor(0x070809);
  source->SetInnerShadowColor(0x0A0B0C);
  source->SetOuterLightColor(0x0D0E0F);
  source->SetOuterShadowColor(0x101112);
  int changes = 0;
  // Attached to the target just before Assign, so the setters called on the source are not
  // counted.
  target->OnChange = [&](TObject*) { ++changes; };
  target->Assign(source.get());
  EXPECT_EQ(changes, 1);
  // Every published setting reads back equal.
  for (const TPropInfo* p : TZelBevel::StaticClass().AllProps())
    EXPECT_EQ(std::get<int64_t>(p->Get(target.get())), std::get<int64_t>(p->Get(source.get()))) << p->Name;
  // Matches the thirteen setters called on the source. A new published property needs a distinct
  // value there as well as a new count here.
  EXPECT_EQ(TZelBevel::StaticClass().AllProps().size(), 13u);

  changes = 0;
  target->Assign(target.get());
  EXPECT_EQ(changes, 0) << "assigning itself does nothing";
  // A plain TZelObject has no bevel settings to copy. The refusal must come without a change
  // report, hence the second look at the counter.
  TOwned<TZelObject> other(NewObject<TZelObject>());
  EXPECT_THROW(target->Assign(other.get()), EConvertError);
  EXPECT_EQ(changes, 0);
}

TEST(ZelComponent, SetDesigningReachesOwnedComponentsOnlyOnAChange) {
  struct TCounting : TZelComponent {
    using TZelComponent::TZelComponent;
    int calls = 0;
    void ChangeDesigning(bool Value) override {
      ++calls;
      // Passing the call on keeps the base behaviour in place; the override merely counts.
      TZelComponent::ChangeDesigning(Value);
    }
  };
  TOwned<TCounting> owner(NewObject<TCounting>(nullptr));
  // Not held in a TOwned, because the owner given to the constructor frees it.
  auto* child = NewObject<TZelNonVisualComponent>(owner.get());
  // A new component is not designing, so false is no change and ChangeDesigning is not reached.
  owner->SetDesigning(false);
  EXPECT_EQ(owner->calls, 0);
  owner->SetDesigning(true);
  EXPECT_EQ(owner->calls, 1);
  EXPECT_TRUE(child->GetComponentState().Contains(csDesigning));
  owner->SetDesigning(true);
  EXPECT_EQ(owner->calls, 1);
}

TEST(ZelDeviceId, NamesReadCaseInsensitively) {
  std::string name;
  EXPECT_TRUE(IntToIdent(ZelDeviceIdIdents(), -2, name));
  EXPECT_EQ(name, "InvalidId");
  EXPECT_TRUE(IntToIdent(ZelDeviceIdIdents(), -1, name));
  EXPECT_EQ(name, "MapperId");
  int value = 0;
  EXPECT_TRUE(IdentToInt(ZelDeviceIdIdents(), "mapperid", value));
  EXPECT_EQ(value, MapperId);
  // The table names just -2 and -1; the neighbours on both sides, 0 and -3, must fail so that
  // callers can fall back to the plain number.
  EXPECT_FALSE(IntToIdent(ZelDeviceIdIdents(), 0, name));
  EXPECT_FALSE(IntToIdent(ZelDeviceIdIdents(), -3, name));
  EXPECT_FALSE(IdentToInt(ZelDeviceIdIdents(), "WaveMapper", value));
}

TEST(ZelTexts, LibraryTextsComeFromTheStringTable) {
  // The numbers have gaps, and the comparison is exact: entries 70 and 87 expect two apostrophes
  // in a row, entry 131 a single one.
  const std::pair<int, const char*> texts[] = {
      {1, "Open Wave File"},
      {2, "Save Wave File"},
      {4, "Wave Files(*.wav)|*.wav"},
      {5, "Invalid WaveFile..."},
      {6, "Unknown"},
      {7, "Preview"},
      {40, "Unable to load"},
      {60, "Change to property while device was open"},
      {61, "Invalid DeviceID"},
      {62, "Invalid WaveFormat"},
      {64, "Unable to allocate memory for wave header"},
      {70, "The actual device can''t play this format"},
      {80, "Unable to start device"},
      {81, "Error filling wave buffer"},
      {86, "Specified error number is out of range (unknown error)"},
      {87, "The actual device can''t record this format"},
      {88, "Could not create thread"},
      {89, "Invalid wave format"},
      {130, "Error reading wave file"},
      {131, "Can't write to MemoryWave"},
      {133, "Invalid wave file..."},
      {134, "Invalid param passed!"},
      {137, "Unable to setup file IO buffer"},
      {138, "Unable to open wave file"},
      {139, "Unable to create wave file"},
      {142, "Unable to convert wave file"},
      {143, "Conversion aborted"},
      {144, "This wave file is not valid for conversion"},
      {147, "Error seeking file position"},
      {160, "No wave audio recording device found"},
      {161, "No wave audio playing device found"},
      {162, "Unable to open device"},
      {163, "Unable to close device"},
  };
  // EXPECT rather than ASSERT, so one run lists every text that differs.
  for (const auto& [n, text] : texts) EXPECT_EQ(LoadResStr(n), text) << n;
  EXPECT_EQ(LoadResStr(3), "") << "no such text";
}

TEST(ZelCursors, AllLibraryCursorsLoad) {
  for (int id = 2001; id <= 2031; ++id) {
    // LoadCursorA returns the same shared handle when a resource is loaded again. The comparison
    // with the screen's table relies on this, and a shared cursor must not be destroyed here.
    HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    ASSERT_NE(cursor, nullptr) << id;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info)) << id;
    EXPECT_FALSE(info.fIcon) << id;
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32) << id;
    // The upper 32 rows are the AND mask and the lower 32 the XOR mask, hence twice the cursor's
    // height.
    EXPECT_EQ(mask.bmHeight, 64) << id << ": monochrome cursors stack the two planes";
    EXPECT_EQ(info.hbmColor, nullptr) << id;
    // GetIconInfo creates bitmaps that the caller must delete. With no colour bitmap, the mask is
    // the one to release.
    DeleteObject(info.hbmMask);
    EXPECT_EQ(Screen->GetCursors(id), cursor) << id << ": entered into the screen's table";
  }
  // One past the last id must not yield the last library cursor, which pins the upper end of the
  // range.
  EXPECT_NE(Screen->GetCursors(2032), LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2031)));
}

}  // namespace
