#include "Screen.h"

#include <algorithm>
#include <string>

#include "Exceptions.h"

IMPLEMENT_CLASS(TScreen, TComponent)

TScreen* Screen = nullptr;

const TIdentMap& CursorIdents() {
  static const TIdentMap map = {
      {crDefault, "crDefault"},     {crNone, "crNone"},         {crArrow, "crArrow"},
      {crCross, "crCross"},         {crIBeam, "crIBeam"},       {crSizeNESW, "crSizeNESW"},
      {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"},
      {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
      {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},     {crVSplit, "crVSplit"},
      {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},   {crNo, "crNo"},
      {crAppStart, "crAppStart"},   {crHelp, "crHelp"},         {crHandPoint, "crHandPoint"},
      {crSizeAll, "crSizeAll"},
  };
  return map;
}

bool CursorToIdent(TCursor cursor, std::string& ident) {
  return IntToIdent(CursorIdents(), cursor, ident);
}

bool IdentToCursor(const std::string& ident, TCursor& cursor) {
  return IdentToInt(CursorIdents(), ident, cursor);
}

namespace {

// The standard cursors come from the system's own; those the system lacks take the
// nearest system shape.
struct TSystemCursor {
  TCursor Id;
  const char* Resource;
};
const TSystemCursor systemCursors[] = {
    {crArrow, IDC_ARROW},       {crCross, IDC_CROSS},        {crIBeam, IDC_IBEAM},
    {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},      {crSizeNWSE, IDC_SIZENWSE},
    {crSizeWE, IDC_SIZEWE},     {crUpArrow, IDC_UPARROW},    {crHourGlass, IDC_WAIT},
    {crDrag, IDC_ARROW},        {crNoDrop, IDC_NO},          {crHSplit, IDC_SIZEWE},
    {crVSplit, IDC_SIZENS},     {crMultiDrag, IDC_ARROW},    {crSQLWait, IDC_WAIT},
    {crNo, IDC_NO},             {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},
    {crHandPoint, IDC_HAND},    {crSizeAll, IDC_SIZEALL},
};

}  // namespace

TScreen::TScreen(TComponent* owner) : TComponent(owner), defaultCursor_(LoadCursorA(nullptr, IDC_ARROW)) {
  for (const TSystemCursor& c : systemCursors) {
    HCURSOR handle = LoadCursorA(nullptr, c.Resource);
    cursors_[c.Id] = handle ? handle : defaultCursor_;
  }
}

TScreen::~TScreen() = default;

HCURSOR TScreen::Cursors(TCursor id) const {
  if (id == crNone) return nullptr;
  auto it = cursors_.find(id);
  return it == cursors_.end() ? defaultCursor_ : it->second;
}

void TScreen::SetCursors(TCursor id, HCURSOR handle) {
  if (id == crDefault) {
    defaultCursor_ = handle ? handle : LoadCursorA(nullptr, IDC_ARROW);
  } else if (handle) {
    cursors_[id] = handle;
  } else {
    cursors_.erase(id);
  }
}

void TScreen::SetCursor(TCursor value) {
  if (value == cursor_) return;
  cursor_ = value;
  if (value == crDefault) {
    // Let the window under the mouse choose its own cursor again.
    POINT p;
    GetCursorPos(&p);
    HWND window = WindowFromPoint(p);
    if (window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
      SendMessageA(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
      return;
    }
  }
  ::SetCursor(Cursors(value));
}

int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  const int value = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return value;
}

void TScreen::AddForm(TForm* form) {
  if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TScreen::RemoveForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

TForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= int(forms_.size()))
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return forms_[size_t(index)];
}
