// The application object: the hidden "TApplication" window, the message loop with its
// idle time and synchronised calls, and the standard handling of exceptions.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Colors.h"
#include "Component.h"
#include "MessageWindow.h"

class TControl;
class TForm;
class THintWindow;
class Exception;

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, Exception& E)>;

// Modal boxes go through one replaceable function so that tests can capture the text
// instead of blocking. The default calls MessageBoxA.
using TMessageBoxHandler =
    std::function<int(const std::string& Text, const std::string& Caption, UINT Flags)>;
// Installs handler (an empty one restores the default) and gives the previous one.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);
// Shows a box through the current handler; an empty caption is Windows' "Error".
int ShowMessageBox(const std::string& Text, const std::string& Caption, UINT Flags);

class TApplication : public TComponent {
  DECLARE_CLASS(TApplication, TComponent)

  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize() {}

  // The hidden top-level window of class "TApplication"; its caption is the Title.
  HWND GetHandle() const { return FHandle; }
  // The title; by default the program file's name without extension.
  std::string GetTitle() const;
  void SetTitle(const std::string& Value);
  HICON GetIcon() const { return FIcon; }
  void SetIcon(HICON Value);  // not owned
  std::string GetExeName() const;

  // Dispatches every waiting message, then the waiting synchronised calls. WM_QUIT
  // sets Terminated (and stays recorded there); the remaining messages still run.
  void ProcessMessages();
  // One waiting message, as ProcessMessages runs it; false when none waits. For a wait
  // that must look at its condition between messages: while a connector pumps, its
  // tick re-posts itself and the queue never runs empty.
  bool ProcessWaitingMessage() {
    MSG msg;
    return ProcessMessage(msg);
  }
  // One message, or idle time: OnIdle, synchronised calls, then sleep until a message.
  void HandleMessage();
  // The main loop: until Terminated.
  void Run();
  void Terminate();  // posts WM_QUIT
  bool GetTerminated() const { return FTerminated; }
  int GetExitCode() const { return FExitCode; }
  bool GetRunning() const { return FRunning; }

  // The standard handling of the exception being handled (call inside a catch) or of
  // error: EAbort is silent; OnException when set, else ShowException. From another
  // thread it is handed to the main thread.
  void HandleException(TObject* Sender);
  void HandleException(TObject* Sender, std::exception_ptr Error);
  // A box with the message (a final period added when the text ends in a letter or
  // digit), the Title as caption and the stop icon.
  void ShowException(Exception& E);
  int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags = MB_OK);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;

  // Hints. Every control reports the mouse moving over it and leaving it
  // (HintMouseMessage). The hint control is the nearest control, from the one under the
  // mouse outwards, that has a Hint, while its ShowHint is on. Its hint shows after
  // HintPause ms (after a short pause while another hint is up or has just gone as the
  // mouse moved on), once the control, asked with CM_HINTSHOW, lets it; it goes after
  // HintHidePause ms (0: it stays), when the mouse leaves the control, on a mouse button,
  // a key, the program's deactivation and CancelHint; after these it comes again only
  // once the mouse has been elsewhere. Defined with the hint window (HintWindow.cpp).
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);  // off: no hints at all
  int GetHintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  int GetHintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  int32_t GetHintColor() const { return FHintColor; }  // a TColor; clInfoBk by default
  void SetHintColor(int32_t Value) { FHintColor = Value; }
  // WM_MOUSEMOVE (in control's client coordinates) or CM_MOUSELEAVE reaching control.
  void HintMouseMessage(TControl* Control, TMessage& Message);
  void CancelHint();
  // Shows the hint control's hint now, placed for the cursor at cursorPos (screen).
  void ActivateHint(POINT CursorPos);
  // A control going away is no longer the hint control.
  void ControlDestroyed(TControl* Control);

  // Creates a form of class T owned by the application (which frees its forms, the last
  // created first). reference is set before the form reads its description, so that
  // the form's OnCreate can use it. Defined with the forms (Forms.h), which every form
  // class comes with: this layer stays below them.
  template <class T>
  void CreateForm(T*& Reference);

  // Forms layer: the main form and what the loop asks of the forms. The first form
  // created becomes MainForm; Run calls ShowMainFormHook before its loop; WM_CLOSE on
  // the hidden window calls CloseMainFormHook while there is a main form (closing it,
  // which its OnCloseQuery may refuse), else ends the loop; every message the loop takes
  // goes to FormsMessageFilter first (menu shortcuts, dialog keys), which answers true
  // when it handled the message.
  TForm* GetMainForm() const { return FMainForm; }
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  std::function<void()> ShowMainFormHook;
  std::function<void()> CloseMainFormHook;
  std::function<bool(MSG& Msg)> FormsMessageFilter;

  // Handlers that see the hidden window's messages first; true means handled.
  using TWindowHook = std::function<bool(TMessage& Message)>;
  int HookMainWindow(TWindowHook Hook);  // gives an id for UnhookMainWindow
  void UnhookMainWindow(int Id);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  void WndProc(TMessage& Message);
  bool ProcessMessage(MSG& Msg);
  void Idle();
  bool HintShowing() const;
  void HideHintWindow();
  void SetHintControl(TControl* Control);
  bool HintTimer(UINT_PTR Id);  // false: not a hint timer
  void CancelHintOnInput(const MSG& Msg);

  HWND FHandle = nullptr;
  HICON FIcon = nullptr;
  std::string FTitle;
  bool FTerminated = false;
  bool FRunning = false;
  int FExitCode = 0;
  bool FShowHint = true;
  int FHintPause = 500;
  int FHintHidePause = 2500;
  int32_t FHintColor = clInfoBk;
  TOwned<THintWindow> FHintWindow;
  TControl* FHintControl = nullptr;
  bool FHintSuppressed = false;  // cancelled, refused or timed out on this control
  bool FHintRecent = false;      // a hint went at FHintLeftAt as the mouse moved on
  DWORD FHintLeftAt = 0;
  POINT FHintMousePos{};  // screen; where the last move was reported
  RECT FHintCursorRect{};  // screen; where the hint (or its refusal) holds
  bool FHintCursorRectValid = false;
  TForm* FMainForm = nullptr;
  std::vector<std::pair<int, TWindowHook>> FHooks;
  int FNextHookId = 1;
};

// The program's application and screen objects; nullptr outside InitApplication ..
// DoneApplication. InitApplication is idempotent and must run on the main thread.
extern TApplication* Application;
void InitApplication();
void DoneApplication();
