// Menus over real menu handles: a stored main menu read back from its handles after
// each change, commands, CM_MENUCHANGED, shortcuts through the message loop and menu
// commands reaching their items.
#include "classlib/Menus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/ExtCtrls.h"
#include "classlib/FormReader.h"
#include "classlib/Forms.h"

namespace {

// The shortcut numbers hold the key in the low byte and the modifiers above it: 16463 is 0x404F,
// Ctrl with 'O'; 32856 is 0x8058, Alt with 'X'; 116 and 117 are plain F5 and F6. The form names
// MainMenu1 in its Menu property before the object itself appears, so the reader has to settle
// that reference later.
const char* const kMenuForm = R"(
object MenuForm: TForm
  Left = 40
  Top = 40
  Caption = 'Menus'
  ClientWidth = 300
  ClientHeight = 200
  Menu = MainMenu1
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Open1: TMenuItem
        Caption = '&Open...'
        ShortCut = 16463
        OnClick = Open1Click
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object Store1: TMenuItem
        Caption = 'Store &1'
        Checked = True
        ShortCut = 116
      end
      object Hidden1: TMenuItem
        Caption = 'Hidden'
        Visible = False
        ShortCut = 117
      end
      object Exit1: TMenuItem
        Caption = 'E&xit'
        Default = True
        ShortCut = 32856
      end
    end
    object Tools1: TMenuItem
      Caption = 'T&ools && more'
      Enabled = False
      object Sub1: TMenuItem
        Caption = 'Sub'
      end
    end
    object Info1: TMenuItem
      Caption = '&Info'
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 100
    Height = 50
    TabStop = True
  end
end
)";

// A form whose items write their names into one shared list, so that a test can compare which
// clicks arrived and in what order.
class TMenuForm : public TForm {
  DECLARE_CLASS(TMenuForm, TForm)
  explicit TMenuForm(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
    // The text form stores only the name "Open1Click", so the handler has to be registered in the
    // constructor, before ReadComponentText looks for it. Its entry differs from the item's name,
    // which tells the stored handler apart from the ones NewMenuForm sets.
    RegisterMethod<TNotifyEvent>("Open1Click", [this](TObject*) { Clicks.push_back("Open1 (stored)"); });
  }
  // The cast is unchecked: Name has to be that of a menu item, not of the panel or the menu.
  TMenuItem* Item(const char* Name) const { return static_cast<TMenuItem*>(FindComponent(Name)); }
  TMainMenu* MainMenu() const { return static_cast<TMainMenu*>(FindComponent("MainMenu1")); }
  // Grows with each click and is never cleared; a test that wants a fresh list makes a new form.
  std::vector<std::string> Clicks;
};
IMPLEMENT_CLASS(TMenuForm, TForm)

TOwned<TMenuForm> NewMenuForm() {
  InitApplication();
  InitClassLib();
  TOwned<TMenuForm> form(NewObject<TMenuForm>(nullptr));
  ReadComponentText(form.get(), kMenuForm);
  // Every item but the one with a stored handler notes its clicks.
  for (int i = 0; i < form->GetComponentCount(); ++i)
    if (auto* item = dynamic_cast<TMenuItem*>(form->GetComponents(i)); item && !item->OnClick)
      item->OnClick = [f = form.get()](TObject* Sender) {
        // The handler keeps a plain pointer to the form object, not to the local owner, so it
        // still holds after the owner is returned. Items created later by a test get no handler
        // from this loop and have to set their own.
        f->Clicks.push_back(static_cast<TMenuItem*>(Sender)->GetName());
      };
  return form;
}

// One line per entry of a menu handle: text, state, type and submenu, and the entries
// of each submenu indented below it.
void Describe(HMENU menu, const std::string& indent, std::vector<std::string>& lines) {
  // A handle that is not a menu gives -1, so the loop does not run and the description stays empty
  // instead of failing here.
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Buffer and structure are set up again for every entry, because GetMenuItemInfo overwrites
    // cch with the length of the text it found. The zeroed buffer leaves an entry without text as
    // an empty string.
    char text[128] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // The text is asked for with MIIM_STRING, apart from the type flags, so that an owner drawn
    // entry can still give its caption, as the last case of the first test expects.
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_ID;
    info.dwTypeData = text;
    info.cch = sizeof text;
    // TRUE means that i is a position, not a command. A failed assertion leaves only this call;
    // the caller goes on with the lines gathered so far and its comparison then fails too.
    ASSERT_TRUE(GetMenuItemInfoA(menu, UINT(i), TRUE, &info));
    std::string line = indent + ((info.fType & MFT_SEPARATOR) ? std::string("----") : std::string(text));
    if (info.fState & MFS_CHECKED) line += " [checked]";
    // MFS_GRAYED is made of two bits, so an entry that is merely disabled is marked as grayed as
    // well.
    if (info.fState & MFS_GRAYED) line += " [grayed]";
    if (info.fState & MFS_DEFAULT) line += " [default]";
    if (info.fType & MFT_OWNERDRAW) line += " [ownerdraw]";
    // Commands from 0xF000 up belong to the system menu, and 0 is no command. No expected list
    // contains this mark, so an entry with such a number fails the comparison.
    if (info.wID == 0 || info.wID >= 0xF000) line += " [bad command]";
    lines.push_back(line);
    // Children follow directly after their parent, two spaces deeper: "T&ools && more", then "
    // Sub", then the next bar entry.
    if (info.hSubMenu) Describe(info.hSubMenu, indent + "  ", lines);
  }
}

// Googletest's ASSERT macros need a function that returns void, so the recursion fills a list by
// reference and this overload hands it back as a value.
std::vector<std::string> Describe(HMENU menu) {
  std::vector<std::string> lines;
  Describe(menu, "", lines);
  return lines;
}

using Lines = std::vector<std::string>;

// One form goes through all the changes, so each expected list describes the sum of the changes up
// to that point. A case added in the middle alters the lists of those after it.
TEST(MenuHandles, StoredMainMenuFollowsEveryChange) {
  TOwned<TMenuForm> form(NewMenuForm());
  HWND window = form->GetHandle();
  TMainMenu* menu = form->MainMenu();
  ASSERT_EQ(form->GetMenu(), menu);
  EXPECT_EQ(GetMenu(window), menu->GetHandle());
  // The bar takes its part of the window: the stored client size holds.
  EXPECT_EQ(form->GetClientHeight(), 200);

  // Hidden1 has no line at all, and the shortcut's text follows the caption after a tab. Tools1 is
  // grayed while its child Sub1 is not: a disabled parent leaves the state of its children alone.
  const Lines initial{
      "&File",
      "  &Open...\tCtrl+O",
      "  ----",
      "  Store &1\tF5 [checked]",
      "  E&xit\tAlt+X [default]",
      "T&ools && more [grayed]",
      "  Sub",
      "&Info",
  };
  EXPECT_EQ(Describe(menu->GetHandle()), initial);

  struct Case {
    const char* Change;
    std::function<void()> Apply;
    Lines Expected;
  } cases[] = {
      {"hidden item shown", [&] { form->Item("Hidden1")->SetVisible(true); },
       {"&File", "  &Open...\tCtrl+O", "  ----", "  Store &1\tF5 [checked]", "  Hidden\tF6",
        "  E&xit\tAlt+X [default]", "T&ools && more [grayed]", "  Sub", "&Info"}},
      {"unchecked, enabled, renamed",
       [&] {
         // Four changes to three items are made before the menu is read once, so none of them may
         // undo or hide another. Exit1 stays the default entry under its new caption and key.
         form->Item("Store1")->SetChecked(false);
         form->Item("Tools1")->SetEnabled(true);
         form->Item("Exit1")->SetCaption("&Quit");
         form->Item("Exit1")->SetShortCut(ShortCut('Q', {ssCtrl, ssShift}));
       },
       {"&File", "  &Open...\tCtrl+O", "  ----", "  Store &1\tF5", "  Hidden\tF6",
        "  &Quit\tShift+Ctrl+Q [default]", "T&ools && more", "  Sub", "&Info"}},
      {"an item gains a submenu, another loses its last",
       [&] {
         // Info1 was a plain bar entry until now; adding a child has to give it a submenu.
         TMenuItem* about = NewObject<TMenuItem>(form.get());
         about->SetCaption("&About");
         form->Item("Info1")->Add(about);
         // Sub1 is the only child, so nothing may be listed below Tools1 afterwards.
         form->Item("Tools1")->Delete(0);
       },
       {"&File", "  &Open...\tCtrl+O", "  ----", "  Store &1\tF5", "  Hidden\tF6",
        "  &Quit\tShift+Ctrl+Q [default]", "T&ools && more", "&Info", "  &About"}},
      {"inserted first, a bar item hidden",
       [&] {
         TMenuItem* recent = NewObject<TMenuItem>(form.get());
         recent->SetCaption("Recent");
         // Recent takes position 0 and moves the others down by one. Once Open1 is freed below,
         // the separator comes directly after it.
         form->Item("File1")->Insert(0, recent);
         form->Item("Tools1")->SetVisible(false);
         // Freeing an item that still sits in a menu has to take it out of its parent as well, or
         // the entry would stay in the handle.
         form->Item("Open1")->Free();
       },
       {"&File", "  Recent", "  ----", "  Store &1\tF5", "  Hidden\tF6", "  &Quit\tShift+Ctrl+Q [default]",
        "&Info", "  &About"}},
      {"owner drawn", [&] { menu->SetOwnerDraw(true); },
       {"&File [ownerdraw]", "  Recent [ownerdraw]", "  ---- [ownerdraw]", "  Store &1\tF5 [ownerdraw]",
        "  Hidden\tF6 [ownerdraw]", "  &Quit\tShift+Ctrl+Q [default] [ownerdraw]", "&Info [ownerdraw]",
        "  &About [ownerdraw]"}},
  };
  // The menu's handle is asked for again after every change. It may therefore be a different one
  // than before, as long as the window carries that same handle.
  for (const Case& c : cases) {
    c.Apply();
    EXPECT_EQ(Describe(menu->GetHandle()), c.Expected) << c.Change;
    EXPECT_EQ(GetMenu(window), menu->GetHandle()) << c.Change;
  }
}

TEST(MenuHandles, ItemsCountAmongTheFormsComponentsAndAreFoundByCommandHandleAndShortCut) {
  TOwned<TMenuForm> form(NewMenuForm());
  Lines names;
  // Components come in the order of the text form, each item before its own children and all of
  // them before Panel1. The items are listed although they are nested inside the menu.
  for (int i = 0; i < form->GetComponentCount(); ++i) names.push_back(form->GetComponents(i)->GetName());
  EXPECT_EQ(names, (Lines{"MainMenu1", "File1", "Open1", "N1", "Store1", "Hidden1", "Exit1", "Tools1", "Sub1",
                          "Info1", "Panel1"}));

  TMainMenu* menu = form->MainMenu();
  // The set drops duplicates, so its final size of nine shows that the nine items have nine
  // different commands.
  std::set<WORD> commands;
  for (const char* name : {"File1", "Open1", "N1", "Store1", "Hidden1", "Exit1", "Tools1", "Sub1", "Info1"}) {
    TMenuItem* item = form->Item(name);
    commands.insert(item->GetCommand());
    EXPECT_GT(item->GetCommand(), 0) << name;
    EXPECT_LT(item->GetCommand(), 0xF000) << name;
    // Hidden1 and the separator are looked up too: an item has a command and can be found by it
    // even without an entry in the handle.
    EXPECT_EQ(menu->FindItem(item->GetCommand(), fkCommand), item) << name;
    EXPECT_EQ(item->GetParentMenu(), menu) << name;
  }
  EXPECT_EQ(commands.size(), 9u);
  // A submenu's item is found by its submenu's handle; the handle is the one in the bar.
  EXPECT_EQ(menu->FindItem(reinterpret_cast<UINT_PTR>(form->Item("File1")->GetHandle()), fkHandle), form->Item("File1"));
  // Bar position 0 is File1, so the submenu that Windows reports there has to be the handle the
  // item reports for itself.
  EXPECT_EQ(GetSubMenu(menu->GetHandle(), 0), form->Item("File1")->GetHandle());
  // A key without modifiers is its own shortcut value, so VK_F5 matches Store1's stored 116. No
  // item uses F7, and the search then answers null.
  EXPECT_EQ(menu->FindItem(VK_F5, fkShortCut), form->Item("Store1"));
  EXPECT_EQ(menu->FindItem(scAlt | 'X', fkShortCut), form->Item("Exit1"));
  EXPECT_EQ(menu->FindItem(VK_F7, fkShortCut), nullptr);
  EXPECT_EQ(form->Item("Store1")->GetParent(), form->Item("File1"));
  EXPECT_EQ(form->Item("File1")->GetParent(), menu->GetItems());
  // Open1 is at 0 and the separator N1 counts at 1, which puts Store1 at 2.
  EXPECT_EQ(form->Item("File1")->IndexOf(form->Item("Store1")), 2);

  // Another menu's items never share a command.
  TOwned<TPopupMenu> popup(NewObject<TPopupMenu>(nullptr));
  TMenuItem* other = NewObject<TMenuItem>(popup.get());
  popup->GetItems()->Add(other);
  EXPECT_EQ(commands.count(other->GetCommand()), 0u);
  // The search stays inside the menu's own tree, even for a command that exists in another menu.
  EXPECT_EQ(menu->FindItem(other->GetCommand(), fkCommand), nullptr);
}

TEST(MenuHandles, ShortCutTexts) {
  // Shift is written before Ctrl or Alt, whatever the key. Special keys have short names such as
  // Del and PgDn, and no shortcut gives an empty text.
  struct Case {
    TShortCut Value;
    const char* Text;
  } cases[] = {
      {VK_F1, "F1"},
      {VK_F12, "F12"},
      {ShortCut('S', {ssCtrl}), "Ctrl+S"},
      {ShortCut('7', {ssShift, ssAlt}), "Shift+Alt+7"},
      {ShortCut(VK_DELETE, {}), "Del"},
      {ShortCut(VK_RETURN, {ssCtrl}), "Ctrl+Enter"},
      {ShortCut(VK_NEXT, {}), "PgDn"},
      {scNone, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortCutToText(c.Value), c.Text) << c.Value;
  // A key has to fit in the low byte because the modifiers use the bits above it; 0x1FF does not
  // fit and becomes no shortcut.
  EXPECT_EQ(ShortCut(0x1FF, {}), scNone);  // not a virtual key
}

TEST(MenuHandles, ItemsRefuseToBeInsertedTwiceOrIntoThemselves) {
  TOwned<TMenuForm> form(NewMenuForm());
  TMenuItem* file = form->Item("File1");
  // Open1 still sits in File1. An item has to be removed from its parent before another can take
  // it.
  EXPECT_THROW(form->Item("Info1")->Add(form->Item("Open1")), EMenuError);
  TMenuItem* loose = NewObject<TMenuItem>(form.get());
  file->Add(loose);
  // Sub1 is a child of Tools1, so File1 has nothing to remove and raises an error instead of
  // ignoring the call.
  EXPECT_THROW(file->Remove(form->Item("Sub1")), EMenuError);
  // With loose out of its parent again, the next two errors can come only from the item being put
  // into itself and from the index.
  file->Remove(loose);
  EXPECT_THROW(loose->Add(loose), EMenuError);
  EXPECT_THROW(file->Insert(99, loose), EMenuError);
  // The five stored children are all that is left: neither the item added and removed nor the
  // refused insertions changed the count.
  EXPECT_EQ(file->GetCount(), 5);
}

// Counts the CM_MENUCHANGED that the form's window procedure sees, as a skin that
// replaces it would, and takes the menu off the window as such a skin does.
struct TMenuChangeSpy {
  // Keeps the form's present procedure and puts its own in front. That one captures this object's
  // address, so the spy must not be copied or moved while it is installed.
  explicit TMenuChangeSpy(TCustomForm* Form) : FForm(Form), FOld(Form->WindowProc) {
    // The form's procedure runs first, so that its answer to the message can be seen. Only then is
    // the bar looked at and taken off, which gives the next message something to put back.
    Form->WindowProc = [this](TMessage& m) {
      FOld(m);
      if (m.Msg == CM_MENUCHANGED) {
        ++Count;
        // Has to be read before SetMenu below clears the bar, or it would always be false.
        AttachedAfterForm = GetMenu(FForm->GetHandle()) != nullptr;
        SetMenu(FForm->GetHandle(), nullptr);
      }
    };
  }
  // Needs the form to be alive still. The test declares the spy after the form, so it is destroyed
  // first.
  ~TMenuChangeSpy() { FForm->WindowProc = FOld; }
  TCustomForm* FForm;
  std::function<void(TMessage&)> FOld;
  int Count = 0;
  // Tells whether the window had a bar right after the form handled the latest message; the test
  // clears it before each change.
  bool AttachedAfterForm = false;
};

TEST(MenuChanged, OnePerChangeAndTheFormPutsItsMenuBack) {
  TOwned<TMenuForm> form(NewMenuForm());
  // The window has to exist before the first change, since a form without one gets no message.
  // Making it before the spy is installed also keeps its creation out of the count.
  form->HandleNeeded();
  TMenuChangeSpy spy(form.get());
  struct Case {
    const char* Change;
    std::function<void()> Apply;
  } cases[] = {
      {"caption", [&] { form->Item("Info1")->SetCaption("&Help"); }},
      {"deep item enabled", [&] { form->Item("Sub1")->SetEnabled(false); }},
      {"checked", [&] { form->Item("Store1")->SetChecked(false); }},
      {"shortcut", [&] { form->Item("Open1")->SetShortCut(VK_F2); }},
      {"visible", [&] { form->Item("N1")->SetVisible(false); }},
      {"added", [&] { form->Item("Info1")->Add(NewObject<TMenuItem>(form.get())); }},
      {"deleted", [&] { form->Item("Info1")->Delete(0); }},
      {"owner draw", [&] { form->MainMenu()->SetOwnerDraw(true); }},
  };
  int expected = 0;
  // The cases share one form: "deleted" takes away the child that "added" gave Info1, so their
  // order matters.
  for (const Case& c : cases) {
    // Without this, the true left by an earlier case would hide a change after which the form did
    // not restore its menu.
    spy.AttachedAfterForm = false;
    c.Apply();
    // Exactly one more message per change, also for Sub1, which sits below a bar item and has to
    // report through its parents.
    EXPECT_EQ(spy.Count, ++expected) << c.Change;
    EXPECT_TRUE(spy.AttachedAfterForm) << c.Change;
  }
  // No change, no message.
  form->Item("Info1")->SetCaption("&Help");
  EXPECT_EQ(spy.Count, expected);
  // A form without a window hears nothing; its window gets the menu once made.
  TOwned<TMenuForm> fresh(NewMenuForm());
  fresh->Item("Info1")->SetCaption("x");
  // The caption was changed while there was no window; GetHandle creates it here, and it has to
  // come with the menu attached.
  EXPECT_EQ(GetMenu(fresh->GetHandle()), fresh->MainMenu()->GetHandle());
}

TEST(MenuChanged, MenuReplacedOrFreedLeavesTheWindow) {
  TOwned<TMenuForm> form(NewMenuForm());
  HWND window = form->GetHandle();
  TMainMenu* second = NewObject<TMainMenu>(form.get());
  TMenuItem* item = NewObject<TMenuItem>(form.get());
  item->SetCaption("Second");
  second->GetItems()->Add(item);
  form->SetMenu(second);
  EXPECT_EQ(GetMenu(window), second->GetHandle());
  // The replaced menu has to let go of the window, or its later changes would still be aimed at a
  // window that shows another menu.
  EXPECT_EQ(form->MainMenu()->GetWindowHandle(), nullptr);
  // Freed while it is the form's current menu: both the form's pointer and the window's bar have
  // to be cleared.
  second->Free();
  EXPECT_EQ(form->GetMenu(), nullptr);
  EXPECT_EQ(GetMenu(window), nullptr);
  // The window goes; the menu stays whole and goes to the next window.
  form->SetMenu(form->MainMenu());
  // Taken before the window is recreated. Windows destroys the menu attached to a window along
  // with it, so the form has to detach the menu first for this handle to survive.
  HMENU handle = form->MainMenu()->GetHandle();
  form->RecreateWnd();
  EXPECT_TRUE(IsMenu(handle));
  EXPECT_EQ(GetMenu(form->GetHandle()), handle);
}

// A message as the loop takes it from the queue, with the modifiers held.
void PressKey(HWND Window, WORD Key, TShiftState Shift) {
  // The current key state is the starting point, so only the three modifiers are changed; the high
  // bit, 0x80, marks a key as down.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = Shift.Contains(ssShift) ? 0x80 : 0;
  keys[VK_CONTROL] = Shift.Contains(ssCtrl) ? 0x80 : 0;
  keys[VK_MENU] = Shift.Contains(ssAlt) ? 0x80 : 0;
  SetKeyboardState(keys);
  const bool alt = Shift.Contains(ssAlt);
  // With Alt held, Windows reports keys as WM_SYSKEYDOWN with bit 29 of lParam set; the low bits
  // hold a repeat count of 1. Posting puts the message in the queue, where the message loop can
  // take a shortcut before the control gets it.
  PostMessageA(Window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, alt ? 0x20000001 : 1);
  // Runs while the modifiers are still marked as down, since the shortcut is looked up only when
  // the message is taken out of the queue. They are released afterwards, so the next key starts
  // without them.
  Application->ProcessMessages();
  keys[VK_SHIFT] = keys[VK_CONTROL] = keys[VK_MENU] = 0;
  SetKeyboardState(keys);
}

TEST(MenuShortCuts, TakenBeforeTheControlsKeysWhileTheItemAndTheFormAreEnabled) {
  // An empty Clicks means that the menu must leave the key alone and the form must see it. A
  // hidden item's key still works, while disabling the item, its parent or the window stops it.
  struct Case {
    const char* Name;
    WORD Key;
    TShiftState Shift;
    std::function<void(TMenuForm*)> Prepare;
    Lines Clicks;
  } cases[] = {
      {"F5", VK_F5, {}, nullptr, {"Store1"}},
      {"Ctrl+O runs the stored handler", 'O', {ssCtrl}, nullptr, {"Open1 (stored)"}},
      {"O alone", 'O', {}, nullptr, {}},
      {"Alt+X", 'X', {ssAlt}, nullptr, {"Exit1"}},
      {"Shift+F5 is another key", VK_F5, {ssShift}, nullptr, {}},
      {"a hidden item's key", VK_F6, {}, nullptr, {"Hidden1"}},
      {"disabled item", VK_F5, {}, [](TMenuForm* f) { f->Item("Store1")->SetEnabled(false); }, {}},
      {"disabled submenu", VK_F5, {}, [](TMenuForm* f) { f->Item("File1")->SetEnabled(false); }, {}},
      {"form disabled by a modal window", VK_F5, {},
       [](TMenuForm* f) { EnableWindow(f->GetHandle(), FALSE); }, {}},
      {"a context menu's key", VK_F9, {},
       [](TMenuForm* f) {
         auto* popup = NewObject<TPopupMenu>(f);
         auto* item = NewObject<TMenuItem>(f);
         item->SetName("PopupItem");
         item->SetShortCut(VK_F9);
         // NewMenuForm gave handlers only to the items present at that time, so this one needs its
         // own. Setting the menu as the form's context menu is what brings its key into the
         // search.
         item->OnClick = [f](TObject*) { f->Clicks.push_back("PopupItem"); };
         popup->GetItems()->Add(item);
         f->SetPopupMenu(popup);
       },
       {"PopupItem"}},
  };
  for (const Case& c : cases) {
    // Every case gets a new form because Prepare may disable items or the window for good.
    TOwned<TMenuForm> form(NewMenuForm());
    auto* panel = static_cast<TPanel*>(form->FindComponent("Panel1"));
    std::vector<WORD> keysSeen;
    // Lets the form see keys meant for the panel, so keysSeen shows whether the key got past the
    // menu.
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { keysSeen.push_back(Key); };
    form->Show();
    if (c.Prepare) c.Prepare(form.get());
    // The key goes to the panel, not the form, so the shortcut has to be found from a child
    // control.
    PressKey(panel->GetHandle(), c.Key, c.Shift);
    EXPECT_EQ(form->Clicks, c.Clicks) << c.Name;
    // A key the menu took goes no further.
    EXPECT_EQ(keysSeen.empty(), !c.Clicks.empty()) << c.Name;
  }
}

TEST(MenuShortCuts, NoneReachesTheMainFormBehindAModalForm) {
  TOwned<TMenuForm> form(NewMenuForm());
  form->Show();
  HWND panel = static_cast<TPanel*>(form->FindComponent("Panel1"))->GetHandle();
  TOwned<TForm> modal(NewObject<TForm>(nullptr));
  // Both messages are posted from OnShow so that the modal loop handles them, in this order: F5
  // arrives while the main form is blocked, then the close ends ShowModal.
  modal->OnShow = [&](TObject*) {
    PostMessageA(panel, WM_KEYDOWN, VK_F5, 1);
    PostMessageA(modal->GetHandle(), WM_CLOSE, 0, 0);
  };
  modal->ShowModal();
  EXPECT_TRUE(form->Clicks.empty());
  // The same key now works, which shows that the modal form, not a lost message, kept the list
  // empty before.
  PressKey(panel, VK_F5, {});  // enabled again
  EXPECT_EQ(form->Clicks, Lines{"Store1"});
}

TEST(MenuCommands, ReachTheirItemsOnceAndNeverADisabledOne) {
  TOwned<TMenuForm> form(NewMenuForm());
  HWND window = form->GetHandle();
  auto command = [&](const char* name) { return WPARAM(form->Item(name)->GetCommand()); };
  // The command stays below 0xF000, so the high word of wParam is 0, as it is for a command that
  // comes from a menu.
  SendMessageA(window, WM_COMMAND, command("Store1"), 0);
  SendMessageA(window, WM_COMMAND, command("Info1"), 0);
  // A disabled item's command, posted as a skinned bar does for every click, runs
  // nothing; nor does it for a disabled item in code.
  PostMessageA(window, WM_COMMAND, command("Tools1"), 0);
  // The posted command has to be taken from the queue before the clicks are compared, or a wrong
  // click would go unnoticed.
  Application->ProcessMessages();
  form->Item("Tools1")->Click();
  // A submenu's opening clicks its item.
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(form->Item("File1")->GetHandle()), 0);
  // Exactly three entries: neither the posted command nor the direct Click of the disabled Tools1
  // left one.
  EXPECT_EQ(form->Clicks, (Lines{"Store1", "Info1", "File1"}));
}

TEST(MenuCommands, ItemsGoWithTheirMenuAndTheirParents) {
  TOwned<TMenuForm> form(NewMenuForm());
  // Kept as a bare handle, since the item cannot be asked for it once it is freed.
  HMENU file = form->Item("File1")->GetHandle();
  const int before = form->GetComponentCount();
  form->Item("File1")->Free();  // its five items go with it
  // File1 and its five children make six. From eleven components, five remain: the menu, Tools1,
  // Sub1, Info1 and the panel.
  EXPECT_EQ(form->GetComponentCount(), before - 6);
  EXPECT_FALSE(IsMenu(file));
  EXPECT_EQ(GetMenuItemCount(form->MainMenu()->GetHandle()), 2);
  form->MainMenu()->Free();
  // The menu takes its three remaining items along, so only Panel1 is left.
  EXPECT_EQ(form->GetComponentCount(), 1);
  EXPECT_EQ(form->GetMenu(), nullptr);
}

TEST(PublishedNames, ContextMenuAndDragPropertiesOfStoredControls) {
  InitApplication();
  InitClassLib();
  TOwned<TForm> form(NewObject<TForm>(nullptr));
  // Form and panel both refer to Popup1, the form before the object has been read and the panel
  // after it, so the reader has to resolve both directions.
  ReadComponentText(form.get(), R"(
object DragForm: TForm
  PopupMenu = Popup1
  object Popup1: TPopupMenu
    AutoPopup = False
  end
  object Panel1: TPanel
    DragCursor = crHandPoint
    DragMode = dmAutomatic
    PopupMenu = Popup1
  end
end
)");
  auto* panel = static_cast<TPanel*>(form->FindComponent("Panel1"));
  auto* popup = static_cast<TPopupMenu*>(form->FindComponent("Popup1"));
  EXPECT_EQ(panel->GetDragMode(), dmAutomatic);
  EXPECT_EQ(panel->GetDragCursor(), crHandPoint);
  EXPECT_EQ(panel->GetPopupMenu(), popup);
  EXPECT_EQ(form->GetPopupMenu(), popup);
  EXPECT_FALSE(popup->GetAutoPopup());
  for (const char* name : {"PopupMenu", "DragCursor", "DragMode", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag"})
    EXPECT_NE(TPanel::StaticClass().FindProp(name), nullptr) << name;
  // Each holder of the menu has to forget it when it is freed; otherwise the form or the panel
  // would keep a pointer to a dead object.
  popup->Free();
  EXPECT_EQ(panel->GetPopupMenu(), nullptr);
  EXPECT_EQ(form->GetPopupMenu(), nullptr);
}

}  // namespace
