// Lists of equally sized images with masks, over the common controls' image list.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Colors.h"
#include "Component.h"

class TBitmap;
class TCanvas;

class TImageList : public TComponent {
  DECLARE_CLASS(TImageList, TComponent)
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;

  // The list, made on first use.
  HIMAGELIST GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  int GetCount();
  // Changing the cell size or the masking empties the list.
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  int GetHeight() const { return FHeight; }
  void SetHeight(int Value);
  bool GetMasked() const { return FMasked; }
  void SetMasked(bool Value);
  int GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int Value) { FAllocBy = Value > 0 ? Value : 1; }

  // An image as wide as several cells adds several; the result is the first index.
  int Add(TBitmap* Image, TBitmap* Mask);
  int AddMasked(TBitmap* Image, TColor MaskColor);
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceMasked(int Index, TBitmap* Image, TColor MaskColor);
  void Delete(int Index);
  void Clear();
  // Transparent through the mask; disabled images are embossed in the button
  // highlight and shadow colours.
  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
  // Copies an image (on its mask colour) into image.
  void GetBitmap(int Index, TBitmap* Image);

  static std::vector<TPropInfo> PublishedProps();

  TNotifyEvent OnChange;

 private:
  void CheckIndex(int Index);
  void Recreate();
  void Change();

  HIMAGELIST FHandle = nullptr;
  int FWidth = 16;
  int FHeight = 16;
  bool FMasked = true;
  int FAllocBy = 4;
};

// Registers the graphics classes that stored forms may name.
void RegisterGraphicsClasses();
