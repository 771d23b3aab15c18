// Forms: top-level windows made from their stored descriptions, shown modeless or
// modal, with the focus and keyboard handling of their controls.
#pragma once

#include <windows.h>

#include <vector>

#include "Application.h"
#include "Controls.h"
#include "Exceptions.h"
#include "Menus.h"

enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
  poDesktopCenter, poMainFormCenter, poOwnerFormCenter,
};
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
// How Print sizes the form's picture on the page: pixel for pixel, at the size it has
// on the screen, or as large as the page allows (keeping its shape).
enum TPrintScale { poNone, poProportional, poPrintToFit };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT,
                       mrRetry = IDRETRY, mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO,
                       mrAll = mrNo + 1, mrNoToAll = mrAll + 1, mrYesToAll = mrNoToAll + 1;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
  DECLARE_CLASS(TCustomForm, TWinControl)

  // A descendant's form is read from the RCDATA resource named by its class name once
  // the object is whole (AfterConstruction), then OnCreate runs.
  explicit TCustomForm(TComponent* AOwner);
  // A form without a stored description.
  struct NewTag {};
  TCustomForm(TComponent* AOwner, NewTag);
  ~TCustomForm() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle V);
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons V);
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle V);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition V) { FPosition = V; }
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool V) { FKeyPreview = V; }
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult V) { FModalResult = V; }
  TFormState GetFormState() const { return FFormState; }
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // The menu bar: attached to the window whenever it has one. Its commands, owner
  // drawing and shortcuts (while the form's window is enabled) come to its items.
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // Clicks the menu item with the key message's shortcut; true then.
  virtual bool IsShortCut(const TMessage& Message);
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  void Show();
  void Hide();
  // Shows the form with the other windows of the task disabled until ModalResult is
  // set; returns it.
  TModalResult ShowModal();
  void Close();
  bool CloseQuery();
  // Frees the form once the messages already queued for it have been handled.
  void Release();
  // A picture of the client area, also of a form never shown. The caller frees it.
  TBitmap* GetFormImage();
  // Prints the form's picture (GetFormImage) on a page of its own at the printer's
  // top left corner, sized by PrintScale.
  void Print();
  TPrintScale GetPrintScale() const { return FPrintScale; }
  void SetPrintScale(TPrintScale V) { FPrintScale = V; }

  void FocusControl(TWinControl* Control);
  bool SetFocusedControl(TWinControl* Control);
  void DefocusControl(TWinControl* Control, bool Removing);

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  static std::vector<TPropInfo> FormProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  TRect GetClientRect() override;
  void SetClientSize(int Width, int Height) override;
  void Loaded() override;
  void PaintWindow(HDC Dc) override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  void CMShowingChanged(TMessage& M) override;
  void CMVisibleChanged(TMessage& M) override;
  void CMDialogKey(TMessage& M) override;
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  void ApplyPosition();
  void CloseModal();
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TPrintScale FPrintScale = poProportional;
  bool FKeyPreview = false;
  bool FCreateNew = false;
  bool FPositioned = false;
  TModalResult FModalResult = mrNone;
  TFormState FFormState;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TMainMenu* FMenu = nullptr;
  // A client size read from a description, set again once the menu is known.
  int FPendingClientWidth = -1, FPendingClientHeight = -1;
  TForm* FScreenEntry = nullptr;  // this form as the screen lists it
  TOwned<TControlCanvas> FCanvas;
};

class TForm : public TCustomForm {
  DECLARE_CLASS(TForm, TCustomForm)
  using TCustomForm::TCustomForm;
  static std::vector<TPropInfo> PublishedProps();
};

// Takes a form made by CreateForm: the first becomes the main form, which
// Application->Run shows (its OnShow runs then, once every form exists); the loop
// offers key messages to the controls (IsKeyMsg).
void FormCreated(TCustomForm* Form);

template <class T>
void TApplication::CreateForm(T*& Reference) {
  T* form = new T(this);
  Reference = form;
  try {
    form->CompleteConstruction();
  } catch (...) {
    Reference = nullptr;
    form->Free();
    throw;
  }
  FormCreated(form);
}

// The windows of this thread that a modal window disables, and their release.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND ActiveWindow);
void EnableTaskWindows(const TTaskWindowList& List);

// Whether the caption's accelerator (the character after a single '&') is the key.
bool IsAccel(WORD Key, const std::string& Caption);

// Registers TForm for stored forms.
void RegisterFormClasses();
