// Icons, as far as the program uses them: loaded from resources or .ico data, drawn,
// and handed out as HICON.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Graphic.h"

class TIcon : public TGraphic {
  DECLARE_CLASS(TIcon, TGraphic)
  ~TIcon() override;

  void Assign(TPersistent* Source) override;

  bool GetEmpty() override { return FHandle == nullptr; }
  int GetWidth() override { return FWidth; }
  void SetWidth(int Value) override;    // only before an icon is loaded
  int GetHeight() override { return FHeight; }
  void SetHeight(int Value) override;

  void Draw(TCanvas* Canvas, const TRect& R) override;

  // An .ico file: the entry closest to Width x Height (the system's icon size by
  // default). Malformed directories raise EInvalidGraphic.
  void LoadFromStream(TStream& Stream) override;
  // Writes the bytes the icon was loaded from; an icon made from a handle cannot be
  // saved (EInvalidGraphicOperation).
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;
  // A missing resource raises EResNotFound.
  void LoadFromResourceName(HINSTANCE Instance, const std::string& Name);
  void LoadFromResourceID(HINSTANCE Instance, int Id);

  HICON GetHandle() const { return FHandle; }
  // Adopts the icon (owned from now on).
  void SetHandle(HICON Value);
  HICON ReleaseHandle();

 private:
  void Adopt(HICON Icon);
  void LoadFromResource(HINSTANCE Instance, LPCSTR Name, const std::string& ShownName);

  HICON FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FData;
};
