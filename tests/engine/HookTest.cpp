// The window-hook component on real forms: the chain of window procedures through
// hooking and unhooking in every order, with a foreign subclass among the hooks and the
// form's window made again.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "engine/ZelEngine.h"
#include "engine/ZelHook.h"

namespace {

// Drives hook components on a real form and checks, by sending a probe message, which procedures
// see it and in what order. The hooks, the foreign procedure and a wrapper in the form's
// WindowProc append their names to one shared log, so the joined log reads as the chain from
// outermost to innermost. Step turns short strings such as "+A" or "F-" into hooking, subclassing
// or making the window again, and Probe reads the result back. The form owns the hooks; the map
// beside it holds bare pointers and is emptied wherever the hooks are freed.
constexpr UINT kProbe = WM_APP + 41, kFail = WM_APP + 42;

// Points at the running fixture's log. It is null between tests, and a probe arriving then is
// passed on without being recorded.
std::vector<std::string>* probeLog = nullptr;

class TProbeHook : public TZelWndProcComponent {
  DECLARE_CLASS(TProbeHook, TZelWndProcComponent)
  using TZelWndProcComponent::TZelWndProcComponent;
  void WndProc(TMessage& Message) override {
    // Logged before the message is passed on, which is what puts outer hooks ahead of inner ones
    // in the log.
    if (Message.Msg == kProbe && probeLog) probeLog->push_back(GetName());
    if (Message.Msg == kFail) throw Exception("hook " + GetName() + " failed");
    TZelWndProcComponent::WndProc(Message);
  }
  // Counts the notices, so a test can tell exactly one per lost window from none or several.
  int Destroyed = 0;

 protected:
  void WindowDestroyed() override { ++Destroyed; }
};
IMPLEMENT_CLASS(TProbeHook, TZelWndProcComponent)

// A subclass that knows nothing of the hook components: it saves what it replaces and,
// when it leaves, writes that back, as plain Win32 code does.
WNDPROC foreignSaved = nullptr;
// One global holds the replaced procedure, so only one foreign subclass can be in place at a time.
LRESULT CALLBACK ForeignProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == kProbe && probeLog) probeLog->push_back("F");
  return CallWindowProcA(foreignSaved, Window, Msg, WParam, LParam);
}

WNDPROC ProcOf(HWND Window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Window, GWLP_WNDPROC)); }

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    InitEngine();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBorderStyle(bsNone);
    FForm->SetBounds(10, 10, 120, 80);
    // Taken before any hook is placed: this is the value that must be back once the last one has
    // left.
    FFormProc = ProcOf(FForm->GetHandle());
    auto old = FForm->WindowProc;
    // The wrapper sits behind the window procedure rather than replacing it, so "form" is logged
    // without the value in FFormProc changing, and it still works after the window is made again.
    FForm->WindowProc = [this, old](TMessage& M) {
      if (M.Msg == kProbe) FLog.push_back("form");
      old(M);
    };
    probeLog = &FLog;
    foreignSaved = nullptr;
  }
  // The form is freed here and not left to the destructor: FLog is declared after FForm and would
  // be destroyed first, while the form's handler still refers to it.
  void TearDown() override {
    FHooks.clear();
    FForm.reset();
    probeLog = nullptr;
  }

  TProbeHook* NewHook(const char* Name) {
    auto* hook = NewObject<TProbeHook>(FForm.get());
    hook->SetName(Name);
    FHooks[Name] = hook;
    return hook;
  }

  // Who saw a probe sent to the form's window, in order.
  std::string Probe() {
    FLog.clear();
    // SendMessageA returns only when the chain has handled the probe, so the log is complete on
    // the next line.
    SendMessageA(FForm->GetHandle(), kProbe, 0, 0);
    std::string seen;
    for (const std::string& s : FLog) seen += (seen.empty() ? "" : " ") + s;
    return seen;
  }

  // Runs one step. "F+" and "F-" must be compared first: in the last branch "F+" would read as an
  // unhook of a hook named "+".
  void Step(const std::string& Op) {
    HWND window = FForm->GetHandle();
    if (Op == "F+") {
      foreignSaved =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    } else if (Op == "F-") {
      // Writes back the saved value whatever is installed now, so the cases use "F-" only while
      // the foreign procedure is outermost.
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(foreignSaved));
    } else if (Op == "recreate") {
      FForm->RecreateWnd();
      FForm->HandleNeeded();
    } else {
      const std::string name = Op.substr(1);
      // A hook is made on its first mention, so a lone "-A" unhooks one that was never hooked.
      TProbeHook* hook = FHooks.count(name) ? FHooks[name] : NewHook(name.c_str());
      if (Op[0] == '+') hook->Hook();
      else hook->Unhook();
    }
  }

  TOwned<TForm> FForm;
  WNDPROC FFormProc = nullptr;
  std::vector<std::string> FLog;
  std::map<std::string, TProbeHook*> FHooks;
};

TEST_F(HookTest, AnOwnerThatIsNoFormIsRefused) {
  TOwned<TComponent> plain(NewObject<TComponent>(nullptr));
  for (TComponent* owner : {plain.get(), static_cast<TComponent*>(nullptr)}) {
    try {
      NewObject<TProbeHook>(owner);
      FAIL() << "a hook without a form";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "Owner must be a Form");
    }
  }
  // A refused constructor must not leave its half-made component in the owner's list.
  EXPECT_EQ(plain->GetComponentCount(), 0);
}

TEST_F(HookTest, TheChainHoldsInEveryOrder) {
  struct StepCase {
    const char* op;
    const char* seen;  // who sees a probe afterwards, outermost first
  };
  // In "foreign between, A first" the foreign procedure keeps A's procedure as its saved one after
  // A leaves. The expected "B F form" therefore means that A's procedure is still called but
  // passes the probe on without running A's handler.
  struct Case {
    const char* name;
    std::vector<StepCase> steps;
  } cases[] = {
      {"A then B, unhook A first", {{"+A", "A form"}, {"+B", "B A form"}, {"-A", "B form"}, {"-B", "form"}}},
      {"A then B, unhook B first", {{"+A", "A form"}, {"+B", "B A form"}, {"-B", "A form"}, {"-A", "form"}}},
      {"hook twice, unhook twice", {{"+A", "A form"}, {"+A", "A form"}, {"-A", "form"}, {"-A", "form"}}},
      {"unhook alone", {{"-A", "form"}}},
      {"foreign between, A first",
       {{"+A", "A form"},
        {"F+", "F A form"},
        {"+B", "B F A form"},
        {"-A", "B F form"},
        {"-B", "F form"},
        {"F-", "form"}}},
      {"foreign between, B first",
       {{"+A", "A form"},
        {"F+", "F A form"},
        {"+B", "B F A form"},
        {"-B", "F A form"},
        {"-A", "F form"},
        {"F-", "form"}}},
      {"foreign above both, B first",
       {{"+A", "A form"},
        {"+B", "B A form"},
        {"F+", "F B A form"},
        {"-B", "F A form"},
        {"-A", "F form"},
        {"F-", "form"}}},
      {"foreign leaves before the hook", {{"+A", "A form"}, {"F+", "F A form"}, {"F-", "A form"}, {"-A", "form"}}},
      {"window made again while hooked",
       {{"+A", "A form"},
        {"+B", "B A form"},
        {"recreate", "form"},
        {"+B", "B form"},
        {"-A", "B form"},
        {"-B", "form"}}},
      {"window made again under a foreign subclass",
       {{"+A", "A form"}, {"F+", "F A form"}, {"recreate", "form"}, {"-A", "form"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StepCase& s : c.steps) {
      Step(s.op);
      EXPECT_EQ(Probe(), s.seen) << "after " << s.op;
    }
    // Where A or B left under the foreign subclass, "F-" put that hook's procedure back into the
    // window, so this also requires a retired procedure to have given way by now.
    EXPECT_EQ(ProcOf(FForm->GetHandle()), FFormProc) << "the form's own procedure is back";
    EXPECT_TRUE(HookList().empty());
    for (auto& [name, hook] : FHooks) hook->Free();
    FHooks.clear();
    EXPECT_EQ(Probe(), "form");
  }
}

TEST_F(HookTest, TheHookListAndTheCallDefaultFollowTheState) {
  TProbeHook* a = NewHook("A");
  TProbeHook* b = NewHook("B");
  EXPECT_EQ(a->CallDefault(WM_GETTEXTLENGTH, 0, 0), 0) << "not hooked";
  a->Hook();
  b->Hook();
  EXPECT_EQ(HookList(), (std::vector<TZelWndProcComponent*>{a, b}));
  EXPECT_TRUE(a->GetHooked());
  EXPECT_EQ(a->GetHookedWindow(), FForm->GetHandle());
  EXPECT_EQ(ProcOf(FForm->GetHandle()), b->GetOwnProc());
  // Six characters, so an answer of 6 below proves that the form itself replied.
  FForm->SetCaption("Hooked");
  EXPECT_EQ(b->CallDefault(WM_GETTEXTLENGTH, 0, 0), 6) << "through A to the form";
  a->Unhook();
  EXPECT_EQ(HookList(), std::vector<TZelWndProcComponent*>{b});
  EXPECT_EQ(b->CallDefault(WM_GETTEXTLENGTH, 0, 0), 6) << "straight to the form";
  b->Free();
  FHooks.erase("B");
  EXPECT_TRUE(HookList().empty());
  EXPECT_EQ(ProcOf(FForm->GetHandle()), FFormProc) << "freeing a hook unhooks it";
}

TEST_F(HookTest, TheWindowGoingAwayReleasesTheHooks) {
  TProbeHook* a = NewHook("A");
  a->Hook();
  HWND old = FForm->GetHandle();
  FForm->RecreateWnd();
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(a->GetHooked());
  EXPECT_EQ(a->GetHookedWindow(), nullptr);
  EXPECT_EQ(a->Destroyed, 1);
  EXPECT_TRUE(HookList().empty());
  // The same component must be usable again after losing its window, not only a new one.
  a->Hook();
  EXPECT_EQ(a->GetHookedWindow(), FForm->GetHandle()) << "the new window can be hooked";
  // The form goes with its hooks still on: its window first, then the components.
  FHooks.clear();
  FForm.reset();
  EXPECT_TRUE(HookList().empty());
}

TEST_F(HookTest, AFailureInsideTheProcedureGoesToTheApplication) {
  std::vector<std::string> errors;
  Application->OnException = [&](TObject* Sender, Exception& E) {
    errors.push_back(E.Message);
    EXPECT_EQ(Sender, FHooks["A"]);
  };
  NewHook("A")->Hook();
  // An exception must not unwind through the system's window dispatch. The hook's procedure has to
  // catch it, so this call returns normally.
  SendMessageA(FForm->GetHandle(), kFail, 0, 0);
  // The handler refers to a local vector and is removed before that vector goes out of scope.
  Application->OnException = nullptr;
  EXPECT_EQ(errors, std::vector<std::string>{"hook A failed"});
  EXPECT_EQ(Probe(), "A form") << "the chain survives";
}

}  // namespace
