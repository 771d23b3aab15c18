// Drag and drop between controls: one drag at a time, driven by the mouse messages of
// the window that holds the capture and by Escape in the message loop.
#include <cstdlib>

#include "Controls.h"
#include "ControlsInternal.h"

using namespace controls_detail;

namespace {

struct TDragSession {
  TControl* Source = nullptr;
  TControl* Target = nullptr;
  bool Active = false;    // past the threshold: the target is asked, the cursor shows it
  bool Accepted = false;  // the target's last answer
  POINT Start{};
  int Threshold = 0;      // 0: the system's drag rectangle
  HWND CaptureWindow = nullptr;
  HCURSOR SavedCursor = nullptr;
};

TDragSession session;

bool SendDrag(TControl* Target, TDragMessage Message, POINT P, TControl* Source) {
  TDragRec rec{Target->ScreenToClient(P), Source, Target};
  return Target->Perform(CM_DRAG, WPARAM(Message), reinterpret_cast<LPARAM>(&rec)) != 0;
}

void DragTo(POINT P) {
  TControl* source = session.Source;
  TControl* target = FindDragTarget(P, false);
  if (target != session.Target) {
    if (TControl* old = session.Target) {
      session.Target = nullptr;
      SendDrag(old, dmDragLeave, P, source);
    }
    session.Target = target;
    session.Accepted = target && SendDrag(target, dmDragEnter, P, source);
  } else if (target) {
    session.Accepted = SendDrag(target, dmDragMove, P, source);
  }
  // A handler may have ended the drag.
  if (session.Source) ::SetCursor(CursorHandle(session.Accepted ? source->GetDragCursor() : crNoDrop));
}

void StartDragging() {
  session.Active = true;
  TControl* source = session.Source;
  // What was a press is a drag now, never a click.
  source->SetControlState(source->GetControlState().Exclude(csClicked));
  source->Perform(CM_DRAG, WPARAM(dmDragStart), 0);
  POINT p;
  GetCursorPos(&p);
  if (session.Source) DragTo(p);
}

bool PastThreshold(POINT P) {
  const int dx = session.Threshold > 0 ? session.Threshold : GetSystemMetrics(SM_CXDRAG);
  const int dy = session.Threshold > 0 ? session.Threshold : GetSystemMetrics(SM_CYDRAG);
  return std::abs(P.x - session.Start.x) >= dx || std::abs(P.y - session.Start.y) >= dy;
}

// Ends the drag: the target hears of the drop (or that the drag left it), then the
// source gets OnEndDrag with the target that took it, or none.
void DragDone(bool Drop) {
  const TDragSession s = session;
  session = TDragSession{};
  if (!s.Source) return;
  POINT p;
  GetCursorPos(&p);
  TControl* dropTarget = nullptr;
  if (s.Active && s.Target) {
    if (Drop && s.Accepted) {
      dropTarget = s.Target;
      SendDrag(s.Target, dmDragDrop, p, s.Source);
    } else {
      SendDrag(s.Target, dmDragLeave, p, s.Source);
    }
  }
  if (GetCapture() == s.CaptureWindow) SetCaptureControl(nullptr);
  if (!s.Active) return;
  ::SetCursor(s.SavedCursor);
  const TPoint at = dropTarget ? dropTarget->ScreenToClient(p) : TPoint{0, 0};
  TDragRec rec{at, s.Source, dropTarget};
  s.Source->Perform(CM_DRAG, WPARAM(dmDragEnd), reinterpret_cast<LPARAM>(&rec));
}

}  // namespace

namespace controls_detail {

bool DragMouseMessage(TMessage& M) {
  if (!session.Source) return false;
  POINT p;
  GetCursorPos(&p);
  switch (M.Msg) {
    case WM_MOUSEMOVE:
      if (!session.Active) {
        if (PastThreshold(p)) StartDragging();
        return session.Active;
      }
      DragTo(p);
      return true;
    case WM_LBUTTONUP:
      if (!session.Active) {
        session = TDragSession{};  // a click after all
        return false;
      }
      DragDone(true);
      return true;
    default: return session.Active;
  }
}

bool DragKeyMessage(const MSG& Msg) {
  if (!session.Source || Msg.message != WM_KEYDOWN || Msg.wParam != VK_ESCAPE) return false;
  DragDone(false);
  return true;
}

void DragCaptureLost(HWND Window) {
  if (session.Source && Window == session.CaptureWindow) DragDone(false);
}

void DragControlDestroyed(TControl* Control) {
  if (session.Target == Control) session.Target = nullptr;
  if (session.Source == Control) {
    HWND capture = session.CaptureWindow;
    session = TDragSession{};
    if (GetCapture() == capture) ReleaseCapture();
  }
}

}  // namespace controls_detail

void TControl::BeginDrag(bool Immediate, int Threshold) {
  if (session.Source) return;  // one drag at a time
  TWinControl* window = IsWindowed(this) ? static_cast<TWinControl*>(this) : FParent;
  if (!window || !window->HandleAllocated()) return;
  // The mouse stays with the source until the drag ends; the session starts once the
  // capture is there, so that the capture's move is no loss.
  if (!GetMouseCapture()) SetMouseCapture(true);
  session.Source = this;
  session.Threshold = Threshold;
  session.CaptureWindow = GetCapture();
  session.SavedCursor = ::GetCursor();
  GetCursorPos(&session.Start);
  if (Immediate) StartDragging();
}

void TControl::EndDrag(bool Drop) {
  if (session.Source == this) DragDone(Drop);
}

bool TControl::Dragging() const { return session.Source == this && session.Active; }

void TControl::CMDrag(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  switch (TDragMessage(Message.WParam)) {
    case dmDragEnter:
    case dmDragMove:
    case dmDragLeave: {
      const TDragState state = Message.WParam == dmDragEnter  ? dsDragEnter
                               : Message.WParam == dmDragMove ? dsDragMove
                                                              : dsDragLeave;
      bool accept = false;
      DragOver(rec->Source, rec->Pos.x, rec->Pos.y, state, accept);
      Message.Result = accept ? 1 : 0;
      return;
    }
    case dmDragDrop: DragDrop(rec->Source, rec->Pos.x, rec->Pos.y); return;
    case dmDragStart: DoStartDrag(); return;
    case dmDragEnd: DoEndDrag(rec->Target, rec->Pos.x, rec->Pos.y); return;
  }
}

void TControl::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(this);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // A control takes drops when it has a handler that says so.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}
