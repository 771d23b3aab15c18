// An enhanced metafile as a graphic: its size in pixels and drawing it into a
// rectangle; loaded from and saved as EMF bytes.
#pragma once

#include <windows.h>

#include "Graphic.h"

class TMetafile : public TGraphic {
  DECLARE_CLASS(TMetafile, TGraphic)
  ~TMetafile() override;

  void Assign(TPersistent* Source) override;

  bool GetEmpty() override { return FHandle == nullptr; }
  // The frame of the metafile in pixels of the screen, unless set.
  int GetWidth() override { return FWidth; }
  void SetWidth(int Value) override { FWidth = Value; }
  int GetHeight() override { return FHeight; }
  void SetHeight(int Value) override { FHeight = Value; }

  // Plays the metafile stretched into r.
  void Draw(TCanvas* Canvas, const TRect& R) override;

  // EMF bytes; anything else raises EInvalidGraphic.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

  HENHMETAFILE GetHandle() const { return FHandle; }
  // Adopts the metafile (owned from now on) and takes its size from its frame.
  void SetHandle(HENHMETAFILE Value);

 private:
  HENHMETAFILE FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};
