// The application object, message windows and window procedure instances, on real
// windows.
#include "classlib/Application.h"

#include <gtest/gtest.h>
#include <unwind.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/CallbackGuard.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/MessageWindow.h"
#include "classlib/Screen.h"
#include "classlib/Thread.h"

namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    // Text, caption and flags are joined into one string, so a test can compare a whole box at
    // once or just the start of its text.
    FPrevious = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT flags) {
      boxes.push_back(text + "|" + caption + "|" + std::to_string(flags));
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(FPrevious);
    if (!Application) return;  // the test ended the application
    // Handlers set by a test refer to its locals, while the application object may live on into
    // the next test.
    Application->OnException = nullptr;
    Application->OnIdle = nullptr;
  }
  std::vector<std::string> boxes;
  TMessageBoxHandler FPrevious;
};

TEST_F(ApplicationTest, HiddenWindowHasTheClassAndTheTitleAsCaption) {
  HWND window = Application->GetHandle();
  ASSERT_TRUE(IsWindow(window));
  char text[64] = {};
  GetClassNameA(window, text, sizeof text);
  EXPECT_STREQ(text, "TApplication");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(Application->GetTitle(), "classlib_tests");  // the program's name by default
  // Setting the title must also change the caption of the hidden window, which is read back
  // through the system below.
  Application->SetTitle("Sonarwick");
  GetWindowTextA(window, text, sizeof text);
  EXPECT_STREQ(text, "Sonarwick");
  EXPECT_NE(Application->GetExeName().find("classlib_tests.exe"), std::string::npos);
  EXPECT_NE(Application->GetIcon(), nullptr);
}

TEST_F(ApplicationTest, ShowExceptionAddsAPeriodOnlyAfterALetterOrDigit) {
  Application->SetTitle("T");
  // The last character decides: "Count 3" ends in a digit and gets a period, while a period, an
  // exclamation mark or a bracket at the end stays alone. An empty text has no last character and
  // stays empty.
  struct {
    const char* message;
    const char* shown;
  } cases[] = {{"Not enough timers available", "Not enough timers available."},
               {"Stopped.", "Stopped."},
               {"Really!", "Really!"},
               {"Count 3", "Count 3."},
               {"(none)", "(none)"},
               {"", ""}};
  for (auto& c : cases) {
    boxes.clear();
    Exception e(c.message);
    Application->ShowException(e);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(c.shown) + "|T|" + std::to_string(MB_OK | MB_ICONSTOP));
  }
}

TEST_F(ApplicationTest, HandleExceptionIsSilentForAbortAndPrefersOnException) {
  // HandleException gets just the sender, so it is called inside the catch block, where the
  // exception is still the current one. Because e is passed by its own type, the throw keeps the
  // class.
  auto raise = [](auto e) {
    try {
      throw e;
    } catch (...) {
      Application->HandleException(Application);
    }
  };
  raise(EAbort("quiet"));
  EXPECT_TRUE(boxes.empty());
  raise(std::runtime_error("from the standard library"));
  ASSERT_EQ(boxes.size(), 1u);
  // The first 26 characters are the text with its added period. The rest is the caption and flags
  // that the fixture's handler appends.
  EXPECT_EQ(boxes[0].substr(0, 26), "from the standard library.");

  std::vector<std::string> seen;
  // The handler takes the place of the box, so the count of boxes checked at the end stays at 1.
  Application->OnException = [&](TObject* sender, Exception& e) {
    EXPECT_EQ(sender, Application);
    seen.push_back(std::string(e.ClassName()) + ":" + e.Message);
  };
  raise(EConvertError("bad"));
  EXPECT_EQ(seen, std::vector<std::string>{"EConvertError:bad"});
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ApplicationTest, ProcessMessagesKeepsWmQuitAndStillDispatchesTheRest) {
  int dispatched = 0;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER) ++dispatched;
  });
  PostMessageA(window, WM_USER, 0, 0);
  // The system hands out WM_QUIT after the posted messages, so both WM_USER messages must arrive
  // although one was posted after the quit.
  PostQuitMessage(3);
  PostMessageA(window, WM_USER, 0, 0);
  ASSERT_FALSE(Application->GetTerminated());
  Application->ProcessMessages();
  EXPECT_TRUE(Application->GetTerminated());
  EXPECT_EQ(Application->GetExitCode(), 3);
  EXPECT_EQ(dispatched, 2);
  // A second call finds no quit in the queue and must not reset what the first one recorded.
  Application->ProcessMessages();
  EXPECT_TRUE(Application->GetTerminated());
  DeallocateHWnd(window);
}

// A quit taken by a ProcessMessages nested in outer's work is kept: outer's loop and
// every later one see Terminated. What the nested call saw comes back.
std::string NestedQuit(int code, const std::function<void(std::function<void()>)>& outer) {
  // The caller's outer gets the work to do and must queue it, not run it, so that it runs inside
  // the ProcessMessages call below. The returned text tells whether the nested call was the one
  // that took the quit.
  std::string nested;
  outer([&] {
    nested = Application->GetTerminated() ? "terminated before" : "running";
    Application->ProcessMessages();
    nested += Application->GetTerminated() ? ", then terminated" : ", still running";
  });
  // The quit comes after the work is queued. The work therefore starts with Terminated still false
  // and meets the quit in its own ProcessMessages.
  PostQuitMessage(code);
  Application->ProcessMessages();
  EXPECT_TRUE(Application->GetTerminated());
  EXPECT_EQ(Application->GetExitCode(), code);
  int idles = 0;
  // If the quit were lost, Run would wait for messages for ever. This handler ends it then, and
  // the count shows that it was needed.
  Application->OnIdle = [&](TObject*, bool& done) {
    ++idles;  // only when the quit was lost
    Application->Terminate();
    done = true;
  };
  Application->Run();
  EXPECT_EQ(idles, 0);
  return nested;
}

TEST_F(ApplicationTest, ProcessMessagesInsideADispatchedMessageKeepsTheQuit) {
  // The window's method reads this variable when the message arrives, so it must be filled before
  // WM_USER is posted.
  std::function<void()> work;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER) work();
  });
  EXPECT_EQ(NestedQuit(4,
                       [&](std::function<void()> w) {
                         work = std::move(w);
                         PostMessageA(window, WM_USER, 0, 0);
                       }),
            "running, then terminated");
  DeallocateHWnd(window);
}

// Here the work arrives as a call queued for the main thread instead of a message to a window of
// the test, so the other way into a nested ProcessMessages is covered.
TEST_F(ApplicationTest, ProcessMessagesInsideASynchronizedCallKeepsTheQuit) {
  // The call's knock on the application's window comes before the quit.
  EXPECT_EQ(NestedQuit(6, [](std::function<void()> w) { QueueOnMainThread(std::move(w)); }),
            "running, then terminated");
}

TEST_F(ApplicationTest, RunLoopsUntilTerminateAndReportsHandlerFailures) {
  int idles = 0;
  // The exception leaves the window's method during dispatch. It must end up as a box and not end
  // the loop.
  HWND window = AllocateHWnd([](TMessage& m) {
    if (m.Msg == WM_USER) throw EInOutError("Write failed");
    m.Result = DefWindowProcA(nullptr, m.Msg, m.WParam, m.LParam);
  });
  // The first idle posts the failing message and the second ends the loop. Getting to the second
  // shows that the loop went on after the exception.
  Application->OnIdle = [&](TObject*, bool& done) {
    if (++idles == 1) PostMessageA(window, WM_USER, 0, 0);
    else Application->Terminate();
    done = true;
  };
  bool hookShown = false;
  Application->ShowMainFormHook = [&] { hookShown = true; };
  Application->Run();
  // The hook refers to a local of this test and is not among the handlers that TearDown clears.
  Application->ShowMainFormHook = nullptr;
  EXPECT_TRUE(hookShown);
  EXPECT_TRUE(Application->GetTerminated());
  EXPECT_FALSE(Application->GetRunning());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, 13), "Write failed.");
  DeallocateHWnd(window);
}

TEST_F(ApplicationTest, CallbackGuardReportsAndSwallows) {
  // The result tells whether the call went through: true without an exception, false when one was
  // caught and reported.
  EXPECT_TRUE(GuardedCall([] {}));
  EXPECT_FALSE(GuardedCall([] { throw Exception("in a callback"); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, 14), "in a callback.");
}

TEST_F(ApplicationTest, MainWindowHooksSeeMessagesFirst) {
  std::vector<UINT> seen;
  // A hook that returns true ends the handling with its own Result, here 77. With false the
  // message goes on. The id is what takes the hook off again.
  const int id = Application->HookMainWindow([&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER + 5) {
      m.Result = 77;
      return true;
    }
    return false;
  });
  EXPECT_EQ(SendMessageA(Application->GetHandle(), WM_USER + 5, 0, 0), 77);
  Application->UnhookMainWindow(id);
  EXPECT_EQ(SendMessageA(Application->GetHandle(), WM_USER + 5, 0, 0), 0);
  // The message was sent twice but is seen once, since the second came after the hook was taken
  // off.
  EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 5});
}

TEST_F(ApplicationTest, ScreenCursorsAndForms) {
  // The system's own cursors are shared, so loading one again gives the same handle and handles
  // can be compared.
  EXPECT_EQ(Screen->GetCursors(crArrow), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(Screen->GetCursors(crHourGlass), LoadCursorA(nullptr, IDC_WAIT));
  EXPECT_EQ(Screen->GetCursors(crIBeam), LoadCursorA(nullptr, IDC_IBEAM));
  EXPECT_EQ(Screen->GetCursors(crDefault), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(Screen->GetCursors(2003), Screen->GetCursors(crDefault));  // not entered yet
  EXPECT_EQ(Screen->GetCursors(crNone), nullptr);
  HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  Screen->SetCursors(2003, cross);
  EXPECT_EQ(Screen->GetCursors(2003), cross);
  // A null handle removes the entry, after which the number falls back to the default cursor as it
  // did before.
  Screen->SetCursors(2003, nullptr);
  EXPECT_EQ(Screen->GetCursors(2003), Screen->GetCursors(crDefault));

  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  // The system's current cursor changes at once, without waiting for the mouse to move.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->GetCursor(), crDefault);

  EXPECT_GT(Screen->GetWidth(), 0);
  EXPECT_GT(Screen->GetHeight(), 0);
  // The address is made up and there is no form behind it. This works because the calls below
  // handle it just as a list entry, and it is removed again before the test ends.
  auto* form = reinterpret_cast<TForm*>(0x1000);
  Screen->AddForm(form);
  // Adding the same form twice leaves one entry, so the single RemoveForm below empties the list.
  // With a count of 1, index 1 is already out of range.
  Screen->AddForm(form);
  EXPECT_EQ(Screen->GetFormCount(), 1);
  EXPECT_EQ(Screen->GetForms(0), form);
  EXPECT_THROW(Screen->GetForms(1), EListError);
  Screen->RemoveForm(form);
  EXPECT_EQ(Screen->GetFormCount(), 0);

  TCursor c;
  std::string name;
  // Names are found without regard to case. A number without a name, such as 2003, makes the
  // reverse search give false.
  EXPECT_TRUE(IdentToCursor("crhandpoint", c));
  EXPECT_EQ(c, crHandPoint);
  EXPECT_TRUE(CursorToIdent(crSizeWE, name));
  EXPECT_EQ(name, "crSizeWE");
  EXPECT_FALSE(CursorToIdent(2003, name));
}

// ---- Forms and the end of the application ---------------------------------------------

TEST_F(ApplicationTest, DoneApplicationFreesTheFormsWhileTheApplicationAndItsWindowLive) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // The handles are fetched now because neither the form nor the application can be asked for them
  // after DoneApplication.
  const HWND own = form->GetHandle(), app = Application->GetHandle();
  std::vector<std::string> seen;
  // Each note records what is still alive at that moment: the application pointer, its window and
  // the form's window.
  auto note = [&](const std::string& when) {
    seen.push_back(when + (Application ? " application" : " none") + (IsWindow(app) ? " app-window" : "") +
                   (IsWindow(own) ? " own-window" : ""));
  };
  form->OnDestroy = [&](TObject*) { note("destroy"); };
  // The form's own procedure is kept and called after the note, so the form still gets its whole
  // share of the messages.
  auto formProc = form->WindowProc;
  form->WindowProc = [&, formProc](TMessage& m) {
    if (m.Msg == WM_NCDESTROY) note("window gone");
    formProc(m);
  };
  DoneApplication();
  EXPECT_EQ(seen, (std::vector<std::string>{"destroy application app-window own-window",
                                            "window gone application app-window own-window"}));
  // The null pointer is also what makes TearDown return early.
  EXPECT_EQ(Application, nullptr);
  EXPECT_FALSE(IsWindow(app));
  EXPECT_FALSE(IsWindow(own));
}

TEST_F(ApplicationTest, ClosingTheApplicationWindowClosesTheMainFormOrElseQuits) {
  // The quit is taken out of the queue when found, so each check tells about the close just before
  // it and no quit is left for a later test.
  auto quitPosted = [] {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  };
  const HWND app = Application->GetHandle();
  SendMessageA(app, WM_CLOSE, 0, 0);
  EXPECT_TRUE(quitPosted()) << "no main form";

  TForm* form = nullptr;
  // This form becomes the main form, so from here on closing the application's window asks the
  // form instead of quitting directly.
  Application->CreateForm(form);
  std::vector<std::string> seen;
  bool canClose = false;
  form->OnCloseQuery = [&](TObject*, bool& can) {
    seen.push_back("query");
    can = canClose;
  };
  form->OnClose = [&](TObject*, TCloseAction&) { seen.push_back("close"); };
  // The message is sent, so the form's handlers have run by the time it returns. A refused query
  // must lead neither to OnClose nor to a quit.
  SendMessageA(app, WM_CLOSE, 0, 0);
  EXPECT_EQ(seen, std::vector<std::string>{"query"});
  EXPECT_FALSE(quitPosted()) << "the main form refused";
  canClose = true;
  SendMessageA(app, WM_CLOSE, 0, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"query", "query", "close"}));
  EXPECT_TRUE(quitPosted()) << "closing the main form ends the program";
}

// ---- Message windows and window procedure instances ----------------------------------

TEST_F(ApplicationTest, AllocateHWndReceivesSentMessagesAndMayBeFreedFromItsOwnMethod) {
  // The variable exists before the method, which refers to it and reads the handle when messages
  // arrive.
  HWND window = nullptr;
  std::vector<UINT> seen;
  window = AllocateHWnd([&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER) m.Result = LRESULT(m.WParam + m.LParam);
    else if (m.Msg == WM_USER + 1) DeallocateHWnd(window);
    else m.Result = DefWindowProcA(window, m.Msg, m.WParam, m.LParam);
  });
  ASSERT_TRUE(IsWindow(window));
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  EXPECT_STREQ(cls, "TPUtilWindow");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(SendMessageA(window, WM_USER, 40, 2), 42);
  SendMessageA(window, WM_USER + 1, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  // The list ends with WM_USER + 1: once the window is freed from inside its method, the messages
  // of its destruction no longer reach that method.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
}

// A window of our own class whose original procedure answers WM_USER with 1000 + wParam.
LRESULT CALLBACK PlainProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 1000 + LRESULT(wParam);
  return DefWindowProcA(w, msg, wParam, lParam);
}

HWND PlainWindow() {
  // The class is registered once, on the first call, since registering the same name again would
  // fail. The window is then created by the class name, so the atom itself is not needed.
  static const ATOM atom = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SonarwickPlainTest";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  return CreateWindowExA(0, "SonarwickPlainTest", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

TEST_F(ApplicationTest, ObjectInstancesSubclassRealWindowsEachWithItsOwnMethod) {
  struct TSubclass {
    HWND window;
    WNDPROC original = nullptr, instance = nullptr;
    int id;
    std::vector<LPARAM> params;
    // WM_USER + 1 is answered with the object's own id, which shows whose method ran. Other
    // messages go on to the procedure that was there before.
    void Method(TMessage& m) {
      if (m.Msg == WM_USER + 1) {
        params.push_back(m.LParam);
        m.Result = id;
        return;
      }
      m.Result = CallWindowProcA(original, window, m.Msg, m.WParam, m.LParam);
    }
  };
  HWND w1 = PlainWindow(), w2 = PlainWindow();
  TSubclass a{w1, nullptr, nullptr, 1}, b{w2, nullptr, nullptr, 2}, outer{w1, nullptr, nullptr, 3};
  // The instance must exist before it is put into the window, and the call that puts it there
  // returns the procedure to pass messages on to.
  for (TSubclass* s : {&a, &b}) {
    s->instance = MakeObjectInstance([s](TMessage& m) { s->Method(m); });
    s->original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->instance)));
  }
  EXPECT_NE(a.instance, b.instance);
  EXPECT_EQ(SendMessageA(w1, WM_USER + 1, 0, 11), 1);
  EXPECT_EQ(SendMessageA(w2, WM_USER + 1, 0, 22), 2);
  // Unhandled messages reach the original procedure with their arguments whole.
  EXPECT_EQ(SendMessageA(w1, WM_USER, 5, 0), 1005);
  // Within one process this sends WM_GETTEXT to the window, so the buffer's address has to pass
  // through the instance whole.
  char text[16] = {};
  GetWindowTextA(w2, text, sizeof text);
  EXPECT_STREQ(text, "plain");

  // A second instance chained on the first window.
  outer.instance = MakeObjectInstance([&](TMessage& m) {
    // The outer method answers WM_USER + 1 itself, so the inner one does not see the message and
    // its list of parameters does not grow.
    if (m.Msg == WM_USER + 1) m.LParam += 1;
    outer.Method(m);
  });
  outer.original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outer.instance)));
  EXPECT_EQ(outer.original, a.instance);
  EXPECT_EQ(SendMessageA(w1, WM_USER + 1, 0, 11), 3);  // the outer one answers
  EXPECT_EQ(SendMessageA(w1, WM_USER, 6, 0), 1006);     // through both to the original

  // On a 64-bit build the value needs more than 32 bits, so a parameter cut on its way through the
  // instance would differ.
  const LPARAM wide = LPARAM(sizeof(LPARAM) == 8 ? 0x123456789ABCll : 0x12345678);
  SetWindowLongPtrA(w1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a.instance));
  SendMessageA(w1, WM_USER + 1, 0, wide);
  EXPECT_EQ(a.params, (std::vector<LPARAM>{11, wide}));
  EXPECT_EQ(b.params, (std::vector<LPARAM>{22}));

  // The original procedures go back first, because DestroyWindow still sends messages and the
  // instances are about to be freed.
  SetWindowLongPtrA(w1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a.original));
  SetWindowLongPtrA(w2, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(b.original));
  DestroyWindow(w1);
  DestroyWindow(w2);
  FreeObjectInstance(a.instance);
  FreeObjectInstance(b.instance);
  FreeObjectInstance(outer.instance);
  EXPECT_THROW(FreeObjectInstance(a.instance), EInvalidPointer);
}

// The address flag makes the call take an address instead of a module name, and the second flag
// leaves the reference count alone, so nothing has to be released. An address outside any module
// gives null.
HMODULE ModuleOf(uintptr_t address) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<const char*>(address), &module);
  return module;
}

// The unwinder calls this once for each frame, from the innermost outwards. Returning
// _URC_NO_REASON asks it to go on.
_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* frames) {
  static_cast<std::vector<uintptr_t>*>(frames)->push_back(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

// A stack walk from inside a method passes the instance and goes on into the system's
// dispatch that called the window procedure. The unwinder of exceptions and debuggers
// is asked on both builds. On x86_64 the thunk has a frame of its own, described by
// unwind data, and the system's walk (CaptureStackBackTrace) shows it too. On i686 the
// thunk leaves no frame: it slips the instance under the return address and jumps, so
// the dispatcher returns straight into user32 and every walker sees it called from
// there. (The system's walk on i686 follows EBP frames, which this program, built
// without frame pointers, does not keep anywhere; walkers use the unwind tables.)
TEST_F(ApplicationTest, StackWalksPassThroughAnInstance) {
  HWND w = PlainWindow();
  WNDPROC original = nullptr, instance = nullptr;
  std::vector<uintptr_t> unwound;
  void* frames[32] = {};
  USHORT count = 0;
  instance = MakeObjectInstance([&](TMessage& m) {
    if (m.Msg == WM_USER + 3) {
      // Both walks are taken inside the method, while the frames of the dispatch are still on the
      // stack, and are judged after the window is gone.
      _Unwind_Backtrace(CollectFrame, &unwound);
      count = CaptureStackBackTrace(0, 32, frames, nullptr);
    } else {
      m.Result = CallWindowProcA(original, w, m.Msg, m.WParam, m.LParam);
    }
  });
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(instance)));
  SendMessageA(w, WM_USER + 3, 0, 0);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  DestroyWindow(w);
  const HMODULE self = GetModuleHandleA(nullptr), user32 = GetModuleHandleA("user32.dll");
  const auto begin = reinterpret_cast<uintptr_t>(instance);
  // An address counts as the thunk's when it lies within 64 bytes from the start of the instance.
  auto inThunk = [&](uintptr_t p) { return p >= begin && p < begin + 64; };

  // The first frames belong to the program itself, the method and the calls that led to it. The
  // loop stops at the first address outside the program's module, which must be the thunk or
  // user32.
  size_t next = 0;
  while (next < unwound.size() && ModuleOf(unwound[next]) == self) ++next;
  ASSERT_GT(next, 0u) << "the unwinder saw nothing of the method";
#if defined(__x86_64__)
  ASSERT_LT(next, unwound.size());
  EXPECT_TRUE(inThunk(unwound[next])) << "the unwinder did not see the thunk's frame";
  ++next;
#endif
  ASSERT_LT(next, unwound.size()) << "the unwinder stopped in the program";
  EXPECT_FALSE(inThunk(unwound[next]));
  EXPECT_EQ(ModuleOf(unwound[next]), user32) << "the unwinder lost its way at the thunk";

#if defined(__x86_64__)
  // The value stays -1 when the walk has no frame in the thunk. Otherwise the frame at + 1 is its
  // caller.
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (inThunk(reinterpret_cast<uintptr_t>(frames[i]))) at = i;
  ASSERT_GE(at, 0) << "the walk stopped before the thunk";
  // Right beyond the thunk comes the system's dispatch that called the procedure.
  ASSERT_GT(count, at + 1);
  EXPECT_EQ(ModuleOf(reinterpret_cast<uintptr_t>(frames[at + 1])), user32)
      << "the walk lost its way at the thunk";
#endif
  FreeObjectInstance(instance);
}

TEST_F(ApplicationTest, AnExceptionInAnInstanceMethodIsReportedNotUnwoundThroughWindows) {
  HWND w = PlainWindow();
  WNDPROC original = nullptr;
  WNDPROC instance = MakeObjectInstance([&](TMessage& m) {
    if (m.Msg == WM_USER + 9) throw EInvalidOperation("Control has no parent window");
    m.Result = CallWindowProcA(original, w, m.Msg, m.WParam, m.LParam);
  });
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(instance)));
  // The exception comes before Result is set, so the sender gets 0. The failure shows as a box and
  // not as an exception out of SendMessageA.
  EXPECT_EQ(SendMessageA(w, WM_USER + 9, 0, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, 29), "Control has no parent window.");
  // The instance must still work after the failure: 1000 + 1 comes from PlainProc behind it.
  EXPECT_EQ(SendMessageA(w, WM_USER, 1, 0), 1001);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  DestroyWindow(w);
  FreeObjectInstance(instance);
}

// A subclasser that unhooks and frees its procedure on WM_NCDESTROY, from inside it.
TEST_F(ApplicationTest, AnInstanceFreedInsideItsOwnCallLivesUntilTheCallReturns) {
  // Counts the live copies of the method's captures.
  struct TAlive {
    int* Count;
    explicit TAlive(int* count) : Count(count) { ++*Count; }
    // Declaring the copy constructor leaves the type without a move constructor, so moving the
    // method's captures counts as a copy as well and the balance stays right.
    TAlive(const TAlive& other) : Count(other.Count) { ++*Count; }
    ~TAlive() { --*Count; }
  };
  int methodCopies = 0;
  bool aliveAfterFree = false;
  WNDPROC otherDuringCall = nullptr;
  HWND w = PlainWindow();
  WNDPROC original = nullptr, instance = nullptr;
  {
    // The local object ends with this block, so from then on the counter holds just the copies
    // kept inside the instance.
    TAlive alive(&methodCopies);
    instance = MakeObjectInstance([&, alive](TMessage& m) {
      // The original procedure handles WM_NCDESTROY first. After that the window needs the
      // instance no more, and it can be unhooked and freed.
      m.Result = CallWindowProcA(original, w, m.Msg, m.WParam, m.LParam);
      if (m.Msg != WM_NCDESTROY) return;
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      FreeObjectInstance(instance);
      aliveAfterFree = methodCopies > 0;
      // A new instance is asked for while the freed one still runs. It must get other code, or the
      // running call would return into the new thunk.
      otherDuringCall = MakeObjectInstance([](TMessage&) {});
    });
  }
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(instance)));
  // DestroyWindow sends WM_NCDESTROY, so the instance is freed and its call has returned before
  // the checks below.
  DestroyWindow(w);
  EXPECT_TRUE(aliveAfterFree) << "the running method was deleted";
  EXPECT_NE(otherDuringCall, instance) << "the running code was handed out again";
  EXPECT_EQ(methodCopies, 0) << "released when the call returned";
  // The instance counts as freed from the call inside the method, so a second free is refused
  // although the release itself came later.
  EXPECT_THROW(FreeObjectInstance(instance), EInvalidPointer);
  FreeObjectInstance(otherDuringCall);
}

}  // namespace
