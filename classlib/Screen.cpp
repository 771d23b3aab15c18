/*
 * Maps cursor numbers to system cursor handles, switches the cursor shown for the whole program
 * and keeps the list of forms. The constructor fills the table from the system's cursors;
 * GetCursors falls back to the default cursor for numbers missing from it, and SetCursor shows
 * what GetCursors returns. The forms are plain pointers that this class does not delete.
 */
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

bool CursorToIdent(TCursor Cursor, std::string& Ident) {
  return IntToIdent(CursorIdents(), Cursor, Ident);
}

bool IdentToCursor(const std::string& Ident, TCursor& Cursor) {
  return IdentToInt(CursorIdents(), Ident, Cursor);
}

namespace {

// The standard cursors come from the system's own; those the system lacks take the
// nearest system shape.
struct TSystemCursor {
  TCursor Id;
  const char* Resource;
};
// crDefault and crNone have no row: GetCursors answers crNone itself, and crDefault falls through
// to FDefaultCursor.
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

// A null handle makes ::SetCursor remove the cursor from the screen, which is what crNone asks
// for.
HCURSOR TScreen::GetCursors(TCursor Id) const {
  if (Id == crNone) return nullptr;
  auto it = FCursors.find(Id);
  return it == FCursors.end() ? FDefaultCursor : it->second;
}

// crDefault is kept outside the map, so clearing it brings back the arrow. A change here does not
// redraw a cursor already on screen.
void TScreen::SetCursors(TCursor Id, HCURSOR Handle) {
  if (Id == crDefault) {
    FDefaultCursor = Handle ? Handle : LoadCursorA(nullptr, IDC_ARROW);
  } else if (Handle) {
    FCursors[Id] = Handle;
  } else {
    FCursors.erase(Id);
  }
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  if (Value == crDefault) {
    // Let the window under the mouse choose its own cursor again.
    POINT p;
    GetCursorPos(&p);
    HWND window = WindowFromPoint(p);
    // The window is messaged just when it belongs to this thread; otherwise the default cursor is
    // set below. The hit-test code goes into the low word of WM_SETCURSOR, as it would after a
    // real mouse move.
    if (window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
      SendMessageA(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
      return;
    }
  }
  ::SetCursor(GetCursors(Value));
}

int TScreen::GetPixelsPerInch() const {
  return GetDeviceCaps(TScreenDC().Get(), LOGPIXELSY);
}

// Adding a form twice keeps one entry, and removing an unknown form changes nothing.
void TScreen::AddForm(TForm* Form) {
  if (std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) FForms.push_back(Form);
}

void TScreen::RemoveForm(TForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
}

TForm* TScreen::GetForms(int Index) const {
  if (Index < 0 || Index >= int(FForms.size()))
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FForms[size_t(Index)];
}
