// The skin manager's cost: 1,000 windows made and destroyed with its CBT hook installed
// against the same with no hook; a form of 50 controls from activation to fully skinned
// against a plain full repaint of the same form; a popup menu opened and closed with its
// skin against the same menu unskinned.
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <string>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "classlib/Streams.h"
#include "skin/SkinEngine.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinForm.h"

namespace {

std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

double Seconds(LARGE_INTEGER From, LARGE_INTEGER To) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(To.QuadPart - From.QuadPart) / double(f.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

// The manager with the house skin, its hook installed and enabled.
struct TManaged {
  TOwned<TSkinData> Data;
  TSkinManage* Manager = nullptr;
  TManaged() {
    InitApplication();
    InitClassLib();
    InitSkin();
    FreeSkinManager();
    Manager = dynamic_cast<TSkinManage*>(CreateSkinManager());
    if (!Manager) throw std::runtime_error("no skin manager");
    Data.reset(NewObject<TSkinData>(nullptr));
    Data->GetArchive()->LoadFromFile(WindowsPath(SONARWICK_SKIN_DIR "/house.skn"));
    if (!Data->LoadSkin()) throw std::runtime_error("the house skin does not load");
    Manager->AddSkinData(Data.get());
    Enable(true);
  }
  ~TManaged() {
    Data.reset();
    FreeSkinManager();
  }
  // Before an activation, actions 1 and 2 only enable or disable the manager.
  void Enable(bool On) {
    Manager->SetActive(false);
    Manager->SetCurrentSkinData(Data.get());
    Manager->PostAction(On ? saSkinAll : saUnskinAll, 250);
  }
  void UnskinAll() {
    Manager->SetActive(true);
    Manager->SetCurrentSkinData(Data.get());
    Manager->PostAction(saUnskinAll, 250);
    Manager->RunPendingAction();
  }
};

LRESULT CALLBACK PassOn(int Code, WPARAM WParam, LPARAM LParam) { return CallNextHookEx(nullptr, Code, WParam, LParam); }

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The menu is open and painted once its loop first goes idle.
  if (m == WM_ENTERIDLE && wp == MSGF_MENU) EndMenu();
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

BENCHMARK(SkinHook) {
  TManaged managed;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  auto windows = [&](int Count) {
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < Count; ++i) {
      HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, instance, nullptr);
      DestroyWindow(w);
    }
    return Seconds(start, Now());
  };
  // A shared machine's load drifts over seconds: the two sides take turns every 50
  // windows, 1,000 each, and whichever side a round asks first measures both.
  auto pair = [&](const std::function<void()>& InstallOther, const std::function<void()>& RemoveOther) {
    auto pending = std::make_shared<std::pair<bool, double>>(false, 0.0);
    auto measure = [=, &managed, &windows](bool WantHooked) {
      if (pending->first) {
        pending->first = false;
        return pending->second;
      }
      double hooked = 0, other = 0;
      for (int chunk = 0; chunk < 20; ++chunk)
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == (chunk % 2 == 0)) {
            managed.Manager->InstallHook();
            hooked += windows(50);
            managed.Manager->RemoveHook();
          } else {
            InstallOther();
            other += windows(50);
            RemoveOther();
          }
        }
      *pending = {true, WantHooked ? other : hooked};
      return WantHooked ? hooked : other;
    };
    return std::pair<std::function<double()>, std::function<double()>>([=] { return measure(true); },
                                                                     [=] { return measure(false); });
  };
  const auto none = pair([] {}, [] {});
  bench.CompareMeasured("1,000 windows made and destroyed, hook against none", none.first, none.second);
  // Wine's own share: a hook that only passes the call on costs a round trip to the
  // window server per call as well.
  HHOOK empty = nullptr;
  const auto passing = pair([&] { empty = SetWindowsHookExA(WH_CBT, PassOn, nullptr, GetCurrentThreadId()); },
                            [&] { UnhookWindowsHookEx(empty); });
  bench.CompareMeasured("the same, hook against a hook that only passes on", passing.first, passing.second);
}

BENCHMARK(SkinAttach) {
  TManaged managed;
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(20, 20, 640, 480);
  for (int i = 0; i < 50; ++i) {
    TWinControl* c = nullptr;
    switch (i % 3) {
      case 0: c = NewObject<TButton>(form.get()); break;
      case 1: c = NewObject<TCheckBox>(form.get()); break;
      default: c = NewObject<TEdit>(form.get()); break;
    }
    c->SetParent(form.get());
    c->SetBounds(10 + (i % 5) * 120, 10 + (i / 5) * 40, 110, 28);
  }
  form->Show();
  Pump();
  HWND w = form->GetHandle();
  bench.CompareMeasured(
      "a form of 50 controls, activation to skinned, against a full plain repaint",
      [&] {
        const LARGE_INTEGER start = Now();
        if (!managed.Manager->SkinWindow(w)) throw std::runtime_error("the form was not skinned");
        SendMessageA(w, SKM_FINISH, 0, 1000);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const double s = Seconds(start, Now());
        // The manager posted the finishing message too: sent above already, a second
        // finish would take the skinned frame for the system's and grow the window on
        // every unskinning.
        MSG posted;
        while (PeekMessageA(&posted, w, SKM_FINISH, SKM_FINISH, PM_REMOVE)) {
        }
        Pump();
        managed.UnskinAll();
        managed.Enable(true);
        Pump();
        return s;
      },
      [&] {
        const LARGE_INTEGER start = Now();
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return Seconds(start, Now());
      });
}

BENCHMARK(SkinPopupMenu) {
  TManaged managed;
  managed.Manager->InstallHook();
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SkinBenchOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "SkinBenchOwner", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
  SetForegroundWindow(owner);
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < 8; ++i) AppendMenuA(menu, MF_STRING, UINT_PTR(i + 1), ("Menu item " + std::to_string(i)).c_str());
  auto open = [&](bool Skinned) {
    managed.Enable(Skinned);
    Pump();
    const LARGE_INTEGER start = Now();
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 300, 200, 0, owner, nullptr);
    const double s = Seconds(start, Now());
    Pump();
    return s;
  };
  bench.CompareMeasured("8 items, opened, painted and closed, skinned against plain", [&] { return open(true); },
                        [&] { return open(false); });
  DestroyMenu(menu);
  DestroyWindow(owner);
}
