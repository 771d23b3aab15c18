/*
 * Wraps a common-controls image list that is created when GetHandle first needs it. Images are
 * added, replaced and drawn by index, and changes to the contents are reported through OnChange.
 * The cell size and the mask setting are fixed when the list is created, so changing them destroys
 * it together with its images, and the next add starts an empty one. Bitmaps passed in stay the
 * caller's: they are released from their own context, or copied, before the list reads them.
 */
#include "ImageList.h"

#include "Bitmap.h"
#include "Canvas.h"
#include "Exceptions.h"
#include "GdiHandles.h"

IMPLEMENT_CLASS_PROPS(TImageList, TComponent)

void RegisterGraphicsClasses() { RegisterClass<TImageList>(); }

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() {
  if (FHandle) ImageList_Destroy(FHandle);
}

// Size, mask and growth step are taken from the fields at this moment. The CLR_NONE background
// makes ILD_NORMAL draw images transparently through their masks.
HIMAGELIST TImageList::GetHandle() {
  if (!FHandle) {
    FHandle = CheckGdi(ImageList_Create(FWidth, FHeight, ILC_COLOR24 | (FMasked ? ILC_MASK : 0), FAllocBy, FAllocBy));
    ImageList_SetBkColor(FHandle, CLR_NONE);
  }
  return FHandle;
}

// Does not create the list: without a handle the count is 0.
int TImageList::GetCount() { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

// Only destroys; GetHandle makes the new list later. Going from width 16 to 24 with ten images
// leaves a count of 0, and the caller has to add them again. Without a list nothing is lost, so no
// change is reported.
void TImageList::Recreate() {
  if (FHandle) {
    ImageList_Destroy(FHandle);
    FHandle = nullptr;
    Change();
  }
}

void TImageList::Change() {
  if (OnChange) OnChange(this);
}

void TImageList::SetWidth(int Value) {
  if (Value <= 0 || Value == FWidth) return;
  FWidth = Value;
  Recreate();
}

void TImageList::SetHeight(int Value) {
  if (Value <= 0 || Value == FHeight) return;
  FHeight = Value;
  Recreate();
}

void TImageList::SetMasked(bool Value) {
  if (ChangeValue(FMasked, Value)) Recreate();
}

// Passing this check also proves that FHandle is set, since the count is 0 without it. The methods
// that call it can therefore use FHandle directly.
void TImageList::CheckIndex(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EInvalidOperation("Invalid image list index " + std::to_string(Index));
}

namespace {

// The image list selects what it is given into contexts of its own.
HBITMAP Unselected(TBitmap* Bitmap) {
  // Null and empty bitmaps both give null, which Add and Replace treat as an error for the image
  // but as "no mask" for the mask.
  if (!Bitmap || Bitmap->GetEmpty()) return nullptr;
  HBITMAP handle = Bitmap->GetHandle();
  // GDI cannot select a bitmap into two device contexts at once, so the bitmap's own context has
  // to let go first.
  Bitmap->FreeContext();
  return handle;
}

// A copy that the list may alter (masking blackens the key colour's pixels).
TGdiObject<HBITMAP> Copy(TBitmap* Bitmap) {
  TGdiObject<HBITMAP> copy(static_cast<HBITMAP>(CopyImage(Unselected(Bitmap), IMAGE_BITMAP, 0, 0, 0)));
  if (!copy) throw EInvalidOperation("Invalid image for the image list");
  return copy;
}

}  // namespace

// The list copies the pixels. A bitmap wider than one cell is taken as a strip: 64 pixels at a
// width of 16 add four images, and the index of the first is returned.
int TImageList::Add(TBitmap* Image, TBitmap* Mask) {
  HBITMAP imageHandle = Unselected(Image);
  if (!imageHandle) throw EInvalidOperation("Invalid image for the image list");
  const int index = ImageList_Add(GetHandle(), imageHandle, Unselected(Mask));
  if (index < 0) throw EInvalidOperation("Failed to add the image");
  Change();
  return index;
}

int TImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  const TGdiObject<HBITMAP> copy = Copy(Image);
  const int index = ImageList_AddMasked(GetHandle(), copy.Get(), ColorToRGB(MaskColor));
  if (index < 0) throw EInvalidOperation("Failed to add the image");
  Change();
  return index;
}

void TImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index);
  HBITMAP imageHandle = Unselected(Image);
  if (!imageHandle || !ImageList_Replace(FHandle, Index, imageHandle, Unselected(Mask)))
    throw EInvalidOperation("Failed to replace the image");
  Change();
}

void TImageList::ReplaceMasked(int Index, TBitmap* Image, TColor MaskColor) {
  CheckIndex(Index);
  // Made through a masked add at the end, then moved into place.
  const TGdiObject<HBITMAP> copy = Copy(Image);
  // With five images and Index 2, the new one lands at 5, is copied over 2 and is then removed
  // from 5. The count and the other indexes stay as they were.
  const int added = ImageList_AddMasked(FHandle, copy.Get(), ColorToRGB(MaskColor));
  if (added < 0) throw EInvalidOperation("Failed to replace the image");
  ImageList_Copy(FHandle, Index, FHandle, added, ILCF_MOVE);
  ImageList_Remove(FHandle, added);
  Change();
}

// Images after Index move down by one. The index check matters here because ImageList_Remove takes
// -1 to mean the whole list, which is what Clear uses.
void TImageList::Delete(int Index) {
  CheckIndex(Index);
  ImageList_Remove(FHandle, Index);
  Change();
}

void TImageList::Clear() {
  if (FHandle && GetCount()) {
    ImageList_Remove(FHandle, -1);
    Change();
  }
}

// A disabled image is drawn as an embossed silhouette built from its mask, not from its colours.
void TImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  CheckIndex(Index);
  HDC dc = Canvas->GetHandle();
  if (Enabled) {
    ImageList_Draw(FHandle, Index, dc, X, Y, ILD_NORMAL);
    return;
  }
  // The mask (opaque pixels black), painted with a pattern in the highlight colour one
  // pixel down and right, then in the shadow colour in place.
  const TMemoryDC mask(dc, TGdiObject<HBITMAP>(CheckGdi(CreateBitmap(FWidth, FHeight, 1, 1, nullptr))));
  HDC maskDC = mask.Get();
  // Drawing the mask may combine it with what is there: start from white.
  PatBlt(maskDC, 0, 0, FWidth, FHeight, FMasked ? WHITENESS : BLACKNESS);
  if (FMasked) ImageList_DrawEx(FHandle, Index, maskDC, 0, 0, FWidth, FHeight, CLR_NONE, CLR_NONE, ILD_MASK);
  // When a monochrome bitmap is blitted to a colour context, its 0 bits take the text colour and
  // its 1 bits the background colour. Black and white here give the raster operation the clean
  // zeros and ones it depends on.
  const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  constexpr DWORD PSDPxax = 0x00B8074A;  // where the source is 0 the pattern, else the destination
  const TGdiObject<HBRUSH> highlight(CheckGdi(CreateSolidBrush(ColorToRGB(clBtnHighlight))));
  const TGdiObject<HBRUSH> shadow(CheckGdi(CreateSolidBrush(ColorToRGB(clBtnShadow))));
  {
    // The inner block ends this selection before the two brushes are destroyed, as GDI does not
    // delete a brush that is still selected.
    const TSelectedObject brush(dc, highlight.Get());
    BitBlt(dc, X + 1, Y + 1, FWidth, FHeight, maskDC, 0, 0, PSDPxax);
    SelectObject(dc, shadow.Get());
    // Covers most of the highlight, which remains visible along the lower and right edges.
    BitBlt(dc, X, Y, FWidth, FHeight, maskDC, 0, 0, PSDPxax);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  // The canvas's own brush was replaced behind its back: let it select it again.
  Canvas->Refresh();
}

// Overwrites Image, including its size and pixel format. Transparent parts come out in the
// button-face colour, because the mask itself is not handed over. A bad index throws before Image
// is touched.
void TImageList::GetBitmap(int Index, TBitmap* Image) {
  CheckIndex(Index);
  Image->SetPixelFormat(pf24bit);
  Image->SetSize(FWidth, FHeight);
  TCanvas* canvas = Image->GetCanvas();
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(Rect(0, 0, FWidth, FHeight));
  ImageList_Draw(FHandle, Index, canvas->GetHandle(), 0, 0, ILD_NORMAL);
}

// Setting Height, Masked or Width to a new value discards the images already in the list.
std::vector<TPropInfo> TImageList::PublishedProps() {
  return {
      published::Int<TImageList>("AllocBy", &TImageList::GetAllocBy, &TImageList::SetAllocBy),
      published::Int<TImageList>("Height", &TImageList::GetHeight, &TImageList::SetHeight),
      published::Bool<TImageList>("Masked", &TImageList::GetMasked, &TImageList::SetMasked),
      published::Int<TImageList>("Width", &TImageList::GetWidth, &TImageList::SetWidth),
  };
}
