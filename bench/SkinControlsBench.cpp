// Skinned controls against the same controls unskinned: a full repaint of a form of 100
// mixed controls, and the repaint of a scroll-bar overlay for each WM_VSCROLL of a thumb
// drag against the system's own bar repaint.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "classlib/Streams.h"
#include "skin/SkinEngine.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSubClass.h"

namespace {

// Hands ownership to the caller. Both benchmarks declare the result before their forms, so it is
// destroyed after the forms skinned with it.
TOwned<TSkinData> HouseSkin() {
  std::string path = "Z:" SONARWICK_SKIN_DIR "/house.skn";
  for (char& c : path)
    if (c == '/') c = '\\';
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  data->GetArchive()->LoadFromFile(path);
  if (!data->LoadSkin()) throw std::runtime_error("the house skin does not load");
  return data;
}

// Dispatches what is queued and returns once the queue is empty, without waiting for more.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Form becomes the owner that frees the control, while Parent is the window it is shown in;
// callers therefore keep only a plain pointer.
template <class T>
T* Add(TForm* Form, TWinControl* Parent, int X, int Y, int W, int H) {
  auto* c = NewObject<T>(Form);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

// Ten rows of ten: buttons, check boxes, radio buttons, edits, combo boxes, list boxes,
// memos, group boxes, panels and page controls.
TOwned<TForm> MixedForm(int X) {
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(X, 0, 900, 640);
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 10; ++col) {
      // Columns are 88 apart and rows 62, which leaves 8 pixels beside an 80-wide control and 6
      // below a 56-high one. The last control, at row 9 and column 9, starts at 800, 566.
      const int x = 8 + col * 88, y = 8 + row * 62;
      TControl* c = nullptr;
      switch (row) {
        case 0: c = Add<TButton>(form.get(), form.get(), x, y, 80, 26); break;
        case 1: c = Add<TCheckBox>(form.get(), form.get(), x, y, 80, 20); break;
        case 2: c = Add<TRadioButton>(form.get(), form.get(), x, y, 80, 20); break;
        case 3: c = Add<TEdit>(form.get(), form.get(), x, y, 80, 22); break;
        case 4: c = Add<TComboBox>(form.get(), form.get(), x, y, 80, 22); break;
        case 5: {
          auto* list = Add<TListBox>(form.get(), form.get(), x, y, 80, 56);
          // Twenty items are more than 56 pixels of height can show, so the list has something to
          // scroll.
          for (int i = 0; i < 20; ++i) list->GetItems()->Add("Item " + std::to_string(i));
          c = list;
          break;
        }
        case 6: {
          auto* memo = Add<TMemo>(form.get(), form.get(), x, y, 80, 56);
          memo->SetScrollBars(ssVertical);
          c = memo;
          break;
        }
        case 7: c = Add<TGroupBox>(form.get(), form.get(), x, y, 80, 56); break;
        case 8: c = Add<TPanel>(form.get(), form.get(), x, y, 80, 56); break;
        // Row 9. The sheet is owned by the form but attached to its page control through
        // SetPageControl, so it does not go through Add.
        default: {
          auto* pages = Add<TPageControl>(form.get(), form.get(), x, y, 80, 56);
          auto* sheet = NewObject<TTabSheet>(form.get());
          sheet->SetPageControl(pages);
          sheet->SetCaption("Page");
          c = pages;
          break;
        }
      }
      c->SetCaption("Item");
    }
  // Showing the form and emptying the queue here keeps the first paint and other start-up messages
  // out of the measurements.
  form->Show();
  Pump();
  return form;
}

// Expects a form that already has its controls, as both callers arrange. The skin object is owned
// by the form and goes with it. SKM_FINISH is sent rather than posted, so it has been handled
// before Pump deals with whatever was queued meanwhile.
void Skin(TForm* Form, TSkinData* Data) {
  TWinSkinForm* skin = NewObject<TWinSkinForm>(Form);
  skin->InitForm(Data, Form);
  SendMessageA(Form->GetHandle(), SKM_FINISH, 0, 1000);
  Pump();
}

// Invalidates the window with its frame and all children, and RDW_UPDATENOW has them painted
// before the call returns. The Pump after it puts messages posted by that painting into the same
// measured run.
void Repaint(HWND Window) {
  RedrawWindow(Window, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
}

void Start() {
  InitApplication();
  InitClassLib();
  InitSkin();
}

}  // namespace

// Both forms get the same controls from MixedForm and only the first is skinned, so the skin is
// what differs between the two timed repaints.
BENCHMARK(SkinControls) {
  Start();
  auto data = HouseSkin();
  auto skinned = MixedForm(0);
  auto plain = MixedForm(20);
  Skin(skinned.get(), data.get());
  HWND s = skinned->GetHandle(), p = plain->GetHandle();
  bench.Compare("100 mixed controls, full repaint, against unskinned", [&] { Repaint(s); }, [&] { Repaint(p); });
}

BENCHMARK(SkinOverlay) {
  Start();
  auto data = HouseSkin();
  TOwned<TForm> skinned(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  TOwned<TForm> plain(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  TListBox* lists[2];
  int n = 0;
  for (TForm* form : {skinned.get(), plain.get()}) {
    // The forms start at 0 and 300 and are 280 wide, so they stand side by side and neither covers
    // the other's scroll bar.
    form->SetBounds(n * 300, 0, 280, 400);
    auto* list = Add<TListBox>(form, form, 10, 10, 200, 360);
    // A thousand items keep the scroll bar in use and give every position below 900 an item to
    // stand for.
    for (int i = 0; i < 1000; ++i) list->GetItems()->Add("Item " + std::to_string(i));
    lists[n++] = list;
    form->Show();
  }
  Pump();
  Skin(skinned.get(), data.get());
  // Skin does not return the object it makes, so it is looked up among the form's components; from
  // there the list's own skin leads to the overlay window.
  TWinSkinForm* formSkin = nullptr;
  for (int i = 0; i < skinned->GetComponentCount(); ++i)
    if (auto* f = dynamic_cast<TWinSkinForm*>(skinned->GetComponents(i))) formSkin = f;
  auto* bars = formSkin ? dynamic_cast<TSkinScrollbar*>(formSkin->FindControlSkin(lists[0])) : nullptr;
  // Without a visible overlay the skinned side would have no bar to repaint and its time would
  // mean nothing, so the benchmark stops here.
  if (!bars || !bars->GetVertical()->GetBarVisible()) throw std::runtime_error("no overlay");
  HWND overlay = bars->GetVertical()->GetHandle();
  HWND s = lists[0]->GetHandle(), p = lists[1]->GetHandle();
  int position = 0;
  // A drag's thumb-track message; the skinned bar is its overlay's repaint, the plain one
  // the system bar's.
  bench.Compare(
      "thumb-track scroll message and bar repaint, against the system bar",
      [&] {
        // Steps of 7 wrap below 900, as in 889, 896, 3, so each skinned message asks for another
        // position than the one before.
        position = (position + 7) % 900;
        SendMessageA(s, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), 0);
        // RDW_UPDATENOW without RDW_INVALIDATE paints only what is already marked invalid, so this
        // completes the repaint the scroll message asked for and adds none of its own.
        RedrawWindow(overlay, nullptr, nullptr, RDW_UPDATENOW);
      },
      [&] {
        SendMessageA(p, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), 0);
        // The system bar belongs to the list's non-client area, which is redrawn only when
        // RDW_FRAME goes together with RDW_INVALIDATE.
        RedrawWindow(p, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      });
}
