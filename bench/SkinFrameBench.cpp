// The skinned frame against the system's: a frame repaint of an 800 x 600 form with a
// menu bar, skinned and plain; the region of a shaped 1280 x 1024 window against a
// plain rectangular one; and one menu item drawn by the skin against the class
// library's own item drawing.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/Streams.h"
#include "skin/SkinEngine.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

namespace {

// Wine's default drive Z: shows the Unix root, so /skins/house.skn becomes Z:\skins\house.skn. The
// path has to be absolute: without a leading slash it would be taken from the current directory of
// Z:.
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TOwned<TSkinData> HouseSkin() {
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  data->GetArchive()->LoadFromFile(WindowsPath(SONARWICK_SKIN_DIR "/house.skn"));
  if (!data->LoadSkin()) throw std::runtime_error("the house skin does not load");
  return data;
}

// Returns as soon as the queue is empty instead of waiting for more. Paint messages are handed out
// last, so the windows have painted before any timing starts.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A shown form with a four-item menu bar.
TOwned<TForm> MenuForm(int X, int Width, int Height) {
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(X, 0, Width, Height);
  form->SetCaption("Sonarwick");
  auto* menu = NewObject<TMainMenu>(form.get());
  for (const char* caption : {"&File", "&Edit", "&Options", "&Help"}) {
    auto* item = NewObject<TMenuItem>(form.get());
    item->SetCaption(caption);
    menu->GetItems()->Add(item);
    auto* child = NewObject<TMenuItem>(form.get());
    child->SetCaption("&Open");
    item->Add(child);
  }
  form->SetMenu(menu);
  form->Show();
  Pump();
  return form;
}

void Skin(TForm* Form, TSkinData* Data) {
  // The form passed here lists the skin among its components, which is how SkinRegion finds it
  // again.
  TWinSkinForm* skin = NewObject<TWinSkinForm>(Form);
  skin->InitForm(Data, Form);
  // Sent, not posted: the call returns only after the form has handled it, so the pump that
  // follows deals with what is left.
  SendMessageA(Form->GetHandle(), SKM_FINISH, 0, 1000);
  Pump();
}

void Start() {
  InitApplication();
  InitClassLib();
  InitSkin();
}

}  // namespace

BENCHMARK(SkinFrame) {
  Start();
  // Declared before the forms, so it is destroyed after them and outlives the form that is skinned
  // with it.
  auto data = HouseSkin();
  auto skinned = MenuForm(0, 800, 600);
  auto plain = MenuForm(40, 800, 600);
  Skin(skinned.get(), data.get());
  HWND s = skinned->GetHandle(), p = plain->GetHandle();
  // For WM_NCPAINT a wParam of 1 means the whole frame in place of a region handle, so each call
  // repaints all of it.
  bench.Compare(
      "800 x 600 with a menu bar, against the system's frame",
      [&] { SendMessageA(s, WM_NCPAINT, 1, 0); }, [&] { SendMessageA(p, WM_NCPAINT, 1, 0); });
}

BENCHMARK(SkinRegion) {
  Start();
  auto data = HouseSkin();
  auto shaped = MenuForm(0, 1280, 1024);
  auto plain = MenuForm(0, 1280, 1024);
  Skin(shaped.get(), data.get());
  TWinSkinForm* skin = nullptr;
  for (int i = 0; i < shaped->GetComponentCount(); ++i)
    if (auto* s = dynamic_cast<TWinSkinForm*>(shaped->GetComponents(i))) skin = s;
  if (!skin) throw std::runtime_error("no form skin");
  HWND p = plain->GetHandle();
  bench.Compare(
      "1280 x 1024, cut from the borders, against a rectangle",
      [&] {
        // Dropping first mirrors the plain side, which also clears its region before setting one.
        skin->DropRegion();
        skin->UpdateRegion();
      },
      [&] {
        SetWindowRgn(p, nullptr, TRUE);
        // A successful SetWindowRgn hands the region to the system, so each pass creates a new one
        // and does not delete it.
        SetWindowRgn(p, CreateRectRgn(0, 0, 1280, 1024), TRUE);
      });
}

BENCHMARK(SkinMenuItem) {
  Start();
  auto data = HouseSkin();
  TOwned<TPopupMenu> menu(NewObject<TPopupMenu>(nullptr));
  auto* item = NewObject<TMenuItem>(menu.get());
  item->SetCaption("&Open the wave file...");
  item->SetShortCut(ShortCut('O', {ssCtrl}));
  menu->GetItems()->Add(item);
  // Both sides draw into this one bitmap in memory, with the same rectangle and selected state, so
  // no window or screen blit enters the figures.
  TOwned<TBitmap> target(NewObject<TBitmap>());
  target->SetPixelFormat(pf32bit);
  target->SetSize(220, 24);
  TCanvas* canvas = target->GetCanvas();
  const TRect r = Rect(0, 0, 220, 24);
  bench.Compare(
      "220 x 24, selected, against the class library's item",
      [&] { DrawSkinMenuItem(data.get(), item, canvas, r, true); }, [&] { item->DrawItem(canvas, r, true); });
}

