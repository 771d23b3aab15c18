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

int DefaultMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  HWND owner = GetActiveWindow();
  if (!owner && Application) owner = Application->GetHandle();
  return MessageBoxA(owner, text.c_str(), caption.empty() ? nullptr : caption.c_str(), flags);
}

TMessageBoxHandler& MessageBoxHandler() {
  static TMessageBoxHandler handler;
  return handler;
}

bool OnMainThread() { return GetCurrentThreadId() == MainThreadID(); }

// Without an application object the standard box is all there is.
void ShowBare(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (EAbort&) {
  } catch (std::exception& e) {
    ShowMessageBox(e.what(), "Error", MB_OK | MB_ICONSTOP);
  } catch (...) {
    ShowMessageBox("Unknown exception", "Error", MB_OK | MB_ICONSTOP);
  }
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  TMessageBoxHandler previous = std::move(MessageBoxHandler());
  MessageBoxHandler() = std::move(handler);
  return previous;
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  const TMessageBoxHandler& handler = MessageBoxHandler();
  return handler ? handler(text, caption, flags) : DefaultMessageBox(text, caption, flags);
}

namespace {

// The callback guard's handler: failures go to the application on the main thread.
void HandleInApplication(std::exception_ptr error, TObject* sender) {
  if (!OnMainThread()) {
    // The sender may be gone by the time the main thread gets there.
    QueueOnMainThread([error] { HandleCallbackException(error, Application); });
  } else if (Application) {
    Application->HandleException(sender, error);
  } else {
    ShowBare(error);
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

void TApplication::SetTitle(const std::string& value) {
  FTitle = value;
  if (FHandle) SetWindowTextA(FHandle, GetTitle().c_str());
}

void TApplication::SetIcon(HICON value) {
  FIcon = value;
  if (FHandle) SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(value));
}

std::string TApplication::GetExeName() const {
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    FExitCode = int(msg.wParam);
    return true;
  }
  CancelHintOnInput(msg);
  if (!(FormsMessageFilter && FormsMessageFilter(msg))) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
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
    if (ShowMainFormHook) ShowMainFormHook();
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

void TApplication::HandleException(TObject* sender) { HandleException(sender, std::current_exception()); }

void TApplication::HandleException(TObject* sender, std::exception_ptr error) {
  if (!error) return;
  if (!OnMainThread()) {
    HandleCallbackException(error, sender);
    return;
  }
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  auto report = [&](Exception& e) {
    if (OnException) OnException(sender, e);
    else ShowException(e);
  };
  try {
    std::rethrow_exception(error);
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

void TApplication::ShowException(Exception& e) {
  std::string text = e.Message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, GetTitle(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return ShowMessageBox(text, caption, flags);
}

int TApplication::HookMainWindow(TWindowHook hook) {
  FHooks.emplace_back(FNextHookId, std::move(hook));
  return FNextHookId++;
}

void TApplication::UnhookMainWindow(int id) {
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [id](auto& h) { return h.first == id; }),
               FHooks.end());
}

LRESULT CALLBACK TApplication::StaticWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self) return DefWindowProcA(window, msg, wParam, lParam);
  TMessage message{msg, wParam, lParam, 0};
  if (!GuardedCall([&] { self->WndProc(message); }, self)) return 0;
  return message.Result;
}

void TApplication::WndProc(TMessage& message) {
  // The knock of a thread that queued a call: it also works inside modal loops that are
  // not ours (message boxes, menus, moving a window). A thread knocks only when the
  // queue was empty, so no hook may swallow it: it is serviced before they see it.
  if (message.Msg == WM_NULL && OnMainThread()) CheckSynchronize();
  // The hints' own timers are no hook's business.
  if (message.Msg == WM_TIMER && HintTimer(message.WParam)) return;
  // A copy: a hook may unhook itself.
  const auto hooks = FHooks;
  for (const auto& hook : hooks)
    if (hook.second(message)) return;
  switch (message.Msg) {
    case WM_NULL:
      return;
    case WM_CLOSE:
      // Closing the program's window (its taskbar button) closes the main form.
      if (FMainForm && CloseMainFormHook) CloseMainFormHook();
      else Terminate();
      return;
    case WM_ACTIVATEAPP:
      if (!message.WParam) CancelHint();
      message.Result = DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
      return;
    case WM_QUERYENDSESSION:
      message.Result = 1;
      return;
    default:
      message.Result = DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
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
