#include "Application.h"

#include <algorithm>

#include "CallbackGuard.h"
#include "Controls.h"
#include "Exceptions.h"
#include "HintWindow.h"
#include "Screen.h"
#include "Thread.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

IMPLEMENT_CLASS(TApplication, TComponent)

TApplication* Application = nullptr;

namespace {

const char applicationWindowClass[] = "TApplication";

int DefaultMessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  HWND owner = GetActiveWindow();
  if (!owner && Application) owner = Application->GetHandle();
  return MessageBoxA(owner, Text.c_str(), Caption.empty() ? nullptr : Caption.c_str(), Flags);
}

TMessageBoxHandler& MessageBoxHandler() {
  static TMessageBoxHandler handler;
  return handler;
}

bool OnMainThread() { return GetCurrentThreadId() == MainThreadID(); }

// Without an application object the standard box is all there is.
void ShowBare(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (EAbort&) {
  } catch (std::exception& e) {
    ShowMessageBox(e.what(), "Error", MB_OK | MB_ICONSTOP);
  } catch (...) {
    ShowMessageBox("Unknown exception", "Error", MB_OK | MB_ICONSTOP);
  }
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler) {
  TMessageBoxHandler previous = std::move(MessageBoxHandler());
  MessageBoxHandler() = std::move(Handler);
  return previous;
}

int ShowMessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  const TMessageBoxHandler& handler = MessageBoxHandler();
  return handler ? handler(Text, Caption, Flags) : DefaultMessageBox(Text, Caption, Flags);
}

namespace {

// The callback guard's handler: failures go to the application on the main thread.
void HandleInApplication(std::exception_ptr Error, TObject* Sender) {
  if (!OnMainThread()) {
    // The sender may be gone by the time the main thread gets there.
    QueueOnMainThread([Error] { HandleCallbackException(Error, Application); });
  } else if (Application) {
    Application->HandleException(Sender, Error);
  } else {
    ShowBare(Error);
  }
}

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  static const bool registered = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &TApplication::StaticWndProc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = applicationWindowClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) throw EOutOfResources("Cannot register the application window class");
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
  FHandle = CreateWindowExA(0, applicationWindowClass, GetTitle().c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            x, y, 0, 0, nullptr, nullptr, reinterpret_cast<HINSTANCE>(&__ImageBase),
                            nullptr);
  if (!FHandle)
    throw EOutOfResources("Cannot create the application window (error " +
                          std::to_string(GetLastError()) + ")");
  SetWindowLongPtrA(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  FIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  if (!FIcon) FIcon = LoadIconA(nullptr, IDI_APPLICATION);
  SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon));
  SetSynchronizeWindow(FHandle);
}

TApplication::~TApplication() {
  FHintWindow.reset();
  FHintControl = nullptr;
  SetSynchronizeWindow(nullptr);
  if (FHandle) {
    SetWindowLongPtrA(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

std::string TApplication::GetTitle() const {
  if (!FTitle.empty()) return FTitle;
  std::string name = GetExeName();
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

void TApplication::SetTitle(const std::string& Value) {
  FTitle = Value;
  if (FHandle) SetWindowTextA(FHandle, GetTitle().c_str());
}

void TApplication::SetIcon(HICON Value) {
  FIcon = Value;
  if (FHandle) SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Value));
}

std::string TApplication::GetExeName() const {
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    FExitCode = int(Msg.wParam);
    return true;
  }
  CancelHintOnInput(Msg);
  if (!(FormsMessageFilter && FormsMessageFilter(Msg))) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  if (OnMainThread()) CheckSynchronize();
}

void TApplication::Idle() {
  FreeDeviceContexts();
  bool done = true;
  if (OnIdle) {
    try {
      OnIdle(this, done);
    } catch (...) {
      HandleException(this);
    }
  }
  if (OnMainThread() && CheckSynchronize()) done = false;
  if (done) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::Run() {
  FRunning = true;
  try {
    // What the main form's first show raises (its OnShow) is shown as any handler's
    // failure is; the loop runs on.
    try {
      if (ShowMainFormHook) ShowMainFormHook();
    } catch (...) {
      HandleException(this);
    }
    while (!FTerminated) {
      try {
        HandleMessage();
      } catch (...) {
        HandleException(this);
      }
    }
  } catch (...) {
    FRunning = false;
    throw;
  }
  FRunning = false;
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::HandleException(TObject* Sender) { HandleException(Sender, std::current_exception()); }

void TApplication::HandleException(TObject* Sender, std::exception_ptr Error) {
  if (!Error) return;
  if (!OnMainThread()) {
    HandleCallbackException(Error, Sender);
    return;
  }
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  auto report = [&](Exception& E) {
    if (OnException) OnException(Sender, E);
    else ShowException(E);
  };
  try {
    std::rethrow_exception(Error);
  } catch (EAbort&) {
  } catch (Exception& e) {
    report(e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    report(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    report(wrapped);
  }
}

void TApplication::ShowException(Exception& E) {
  std::string text = E.Message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, GetTitle(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return ShowMessageBox(Text, Caption, Flags);
}

int TApplication::HookMainWindow(TWindowHook Hook) {
  FHooks.emplace_back(FNextHookId, std::move(Hook));
  return FNextHookId++;
}

void TApplication::UnhookMainWindow(int Id) {
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [Id](auto& H) { return H.first == Id; }),
               FHooks.end());
}

LRESULT CALLBACK TApplication::StaticWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* self = reinterpret_cast<TApplication*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  if (!self) return DefWindowProcA(Window, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  if (!GuardedCall([&] { self->WndProc(message); }, self)) return 0;
  return message.Result;
}

void TApplication::WndProc(TMessage& Message) {
  // The knock of a thread that queued a call: it also works inside modal loops that are
  // not ours (message boxes, menus, moving a window). A thread knocks only when the
  // queue was empty, so no hook may swallow it: it is serviced before they see it.
  if (Message.Msg == WM_NULL && OnMainThread()) CheckSynchronize();
  // The hints' own timers are no hook's business.
  if (Message.Msg == WM_TIMER && HintTimer(Message.WParam)) return;
  // A copy: a hook may unhook itself.
  const auto hooks = FHooks;
  for (const auto& hook : hooks)
    if (hook.second(Message)) return;
  switch (Message.Msg) {
    case WM_NULL:
      return;
    case WM_CLOSE:
      // Closing the program's window (its taskbar button) closes the main form.
      if (FMainForm && CloseMainFormHook) CloseMainFormHook();
      else Terminate();
      return;
    case WM_ACTIVATEAPP:
      if (!Message.WParam) CancelHint();
      Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
      return;
    case WM_QUERYENDSESSION:
      Message.Result = 1;
      return;
    default:
      Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
  }
}

void InitApplication() {
  SetCallbackExceptionHandler(&HandleInApplication);
  if (!Application) Application = NewObject<TApplication>(nullptr);
  if (!Screen) Screen = NewObject<TScreen>(nullptr);
}

void DoneApplication() {
  if (Application) {
    // What the application owns (its forms) goes first, while the application and its
    // window live: OnDestroy sees them, and each form destroys its own window instead
    // of Windows destroying it as an owned window of the application's. Forms leave the
    // screen's list as they go.
    Application->Destroying();
    Application->DestroyComponents();
  }
  FreeAndNil(Application);
  FreeAndNil(Screen);
}
