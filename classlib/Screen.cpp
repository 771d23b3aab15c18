#include "Screen.h"

#include <algorithm>
#include <string>

#include "Exceptions.h"
#include "GdiHandles.h"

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

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner), FDefaultCursor(LoadCursorA(nullptr, IDC_ARROW)) {
  for (const TSystemCursor& c : systemCursors) {
    HCURSOR handle = LoadCursorA(nullptr, c.Resource);
    FCursors[c.Id] = handle ? handle : FDefaultCursor;
  }
}

TScreen::~TScreen() = default;

HCURSOR TScreen::GetCursors(TCursor id) const {
  if (id == crNone) return nullptr;
  auto it = FCursors.find(id);
  return it == FCursors.end() ? FDefaultCursor : it->second;
}

void TScreen::SetCursors(TCursor id, HCURSOR handle) {
  if (id == crDefault) {
    FDefaultCursor = handle ? handle : LoadCursorA(nullptr, IDC_ARROW);
  } else if (handle) {
    FCursors[id] = handle;
  } else {
    FCursors.erase(id);
  }
}

void TScreen::SetCursor(TCursor value) {
  if (value == FCursor) return;
  FCursor = value;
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
  ::SetCursor(GetCursors(value));
}

int TScreen::GetPixelsPerInch() const {
  return GetDeviceCaps(TScreenDC().Get(), LOGPIXELSY);
}

void TScreen::AddForm(TForm* form) {
  if (std::find(FForms.begin(), FForms.end(), form) == FForms.end()) FForms.push_back(form);
}

void TScreen::RemoveForm(TForm* form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}

TForm* TScreen::GetForms(int index) const {
  if (index < 0 || index >= int(FForms.size()))
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FForms[size_t(index)];
}
