// The screen object: the cursor table, the cursor shown everywhere during long work,
// the screen's size and the list of forms.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Component.h"
#include "Properties.h"

class TForm;

using TCursor = int;  // a 16-bit value in stored forms
enum : TCursor {
  crDefault = 0,
  crNone = -1,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crUpArrow = -10,
  crHourGlass = -11,
  crDrag = -12,
  crNoDrop = -13,
  crHSplit = -14,
  crVSplit = -15,
  crMultiDrag = -16,
  crSQLWait = -17,
  crNo = -18,
  crAppStart = -19,
  crHelp = -20,
  crHandPoint = -21,
  crSizeAll = -22,
  crSize = crSizeAll,
};

// The names of the standard cursors for stored forms.
const TIdentMap& CursorIdents();
bool CursorToIdent(TCursor Cursor, std::string& Ident);
bool IdentToCursor(const std::string& Ident, TCursor& Cursor);

class TScreen : public TComponent {
  DECLARE_CLASS(TScreen, TComponent)

  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  // The cursor entered for id; the arrow for ids without one, none for crNone.
  HCURSOR GetCursors(TCursor Id) const;
  // Enters handle for id; 0 removes the entry. The handle is not owned: cursors come
  // from LoadCursor, shared and living as long as their module.
  void SetCursors(TCursor Id, HCURSOR Handle);

  // crDefault lets every window show its own cursor; anything else is shown everywhere.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);

  int GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
  int GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }
  int GetPixelsPerInch() const;

  // Filled by the forms layer as forms are created and destroyed.
  void AddForm(TForm* Form);
  void RemoveForm(TForm* Form);
  int GetFormCount() const { return int(FForms.size()); }
  TForm* GetForms(int Index) const;  // EListError when out of range

 private:
  std::map<TCursor, HCURSOR> FCursors;
  HCURSOR FDefaultCursor;
  TCursor FCursor = crDefault;
  std::vector<TForm*> FForms;
};

extern TScreen* Screen;
