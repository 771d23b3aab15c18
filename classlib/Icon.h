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

  void Assign(TPersistent* source) override;

  bool GetEmpty() override { return FHandle == nullptr; }
  int GetWidth() override { return FWidth; }
  void SetWidth(int value) override;    // only before an icon is loaded
  int GetHeight() override { return FHeight; }
  void SetHeight(int value) override;

  void Draw(TCanvas* canvas, const TRect& r) override;

  // An .ico file: the entry closest to Width x Height (the system's icon size by
  // default). Malformed directories raise EInvalidGraphic.
  void LoadFromStream(TStream& stream) override;
  // Writes the bytes the icon was loaded from; an icon made from a handle cannot be
  // saved (EInvalidGraphicOperation).
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  // A missing resource raises EResNotFound.
  void LoadFromResourceName(HINSTANCE instance, const std::string& name);
  void LoadFromResourceID(HINSTANCE instance, int id);

  HICON GetHandle() const { return FHandle; }
  // Adopts the icon (owned from now on).
  void SetHandle(HICON value);
  HICON ReleaseHandle();

 private:
  void Adopt(HICON icon);
  void LoadFromResource(HINSTANCE instance, LPCSTR name, const std::string& shownName);

  HICON FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FData;
};
