/*
 * Owns one HICON and, when it came from .ico data, the bytes of that data. Loading from a stream
 * picks one entry, makes the icon and keeps the whole file in FData, which SaveToStream later
 * writes back. Icons set by handle or loaded from a resource go through SetHandle, which clears
 * FData, so they can be drawn but not saved. Width and height are a wish before loading and the
 * real size afterwards, because Adopt overwrites them.
 */
#include "Icon.h"

#include <cstdlib>
#include <cstring>

#include "Canvas.h"
#include "Exceptions.h"
#include "GdiHandles.h"
#include "Streams.h"

IMPLEMENT_CLASS(TIcon, TGraphic)

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

// Takes ownership of Icon and reads its size, but neither touches FData nor reports a change;
// callers do both. The old icon is destroyed unless it is the same handle.
void TIcon::Adopt(HICON Icon) {
  if (FHandle && FHandle != Icon) DestroyIcon(FHandle);
  FHandle = Icon;
  FWidth = FHeight = 0;
  ICONINFO info{};
  if (Icon && GetIconInfo(Icon, &info)) {
    const TGdiObject<HBITMAP> maskPart(info.hbmMask), colorPart(info.hbmColor);  // handed to us
    BITMAP bm{};
    if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
      FWidth = bm.bmWidth;
      FHeight = bm.bmHeight;
    } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm)) {
      FWidth = bm.bmWidth;
      // A 32 by 64 mask without a colour bitmap thus means a 32 by 32 icon.
      FHeight = bm.bmHeight / 2;  // a monochrome icon stacks AND and XOR masks
    }
  }
}

void TIcon::SetHandle(HICON Value) {
  if (Value == FHandle) return;
  Adopt(Value);
  FData.clear();
  Changed(this);
}

// The caller owns the returned icon and must destroy it; this object is empty afterwards.
HICON TIcon::ReleaseHandle() {
  HICON icon = FHandle;
  FHandle = nullptr;
  FWidth = FHeight = 0;
  FData.clear();
  return icon;
}

// The value steers which size LoadFromStream and LoadFromResource look for.
void TIcon::SetWidth(int Value) {
  if (FHandle) throw EInvalidGraphicOperation("Cannot change the size of an icon");
  FWidth = Value;
}

void TIcon::SetHeight(int Value) {
  if (FHandle) throw EInvalidGraphicOperation("Cannot change the size of an icon");
  FHeight = Value;
}

// Null empties the icon. Another icon is duplicated with CopyIcon so that each object destroys its
// own handle, and its file bytes come along so that the copy can be saved too.
void TIcon::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (!Source) {
    SetHandle(nullptr);
    return;
  }
  if (auto* icon = dynamic_cast<TIcon*>(Source)) {
    Adopt(icon->FHandle ? CopyIcon(icon->FHandle) : nullptr);
    FData = icon->FData;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TIcon::Draw(TCanvas* Canvas, const TRect& R) {
  if (!FHandle) return;
  DrawIconEx(Canvas->GetHandle(), R.left, R.top, FHandle, RectWidth(R), RectHeight(R), 0, nullptr, DI_NORMAL);
}

// Reads from the present position to the end of the stream. Anything that throws does so before
// Adopt, so a failed load leaves the old icon in place.
void TIcon::LoadFromStream(TStream& Stream) {
  const int64_t size = Stream.GetSize() - Stream.GetPosition();
  if (size < 6 || size > (int64_t(16) << 20)) throw EInvalidGraphic("Icon image is not valid");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  Stream.ReadBuffer(data.data(), int32_t(size));
  const auto u16 = [&](size_t At) { return uint16_t(data[At] | data[At + 1] << 8); };
  // The top byte is widened to unsigned before the shift, because shifting 128 or more by 24 would
  // overflow an int.
  const auto u32 = [&](size_t At) {
    return uint32_t(data[At] | data[At + 1] << 8 | data[At + 2] << 16 | uint32_t(data[At + 3]) << 24);
  };
  const int count = u16(4);
  // The six-byte header holds zero, the type (1 for icons) and the entry count, followed by 16
  // bytes for each entry. The whole directory must fit before entries are read.
  if (u16(0) != 0 || u16(2) != 1 || count == 0 || 6 + size_t(count) * 16 > data.size())
    throw EInvalidGraphic("Icon image is not valid");
  const int wantW = FWidth ? FWidth : GetSystemMetrics(SM_CXICON);
  const int wantH = FHeight ? FHeight : GetSystemMetrics(SM_CYICON);
  int best = -1, bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const size_t e = 6 + size_t(i) * 16;
    const uint32_t bytes = u32(e + 8), offset = u32(e + 12);
    // Comparing with what is left after offset avoids the sum offset + bytes, which could wrap
    // round in 32 bits. One bad entry rejects the file, even if another would have been chosen.
    if (bytes == 0 || offset > data.size() || bytes > data.size() - offset)
      throw EInvalidGraphic("Icon image is not valid");
    // A size byte of 0 stands for 256.
    const int w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
    // The lowest total difference wins and a tie keeps the earlier entry: for 32 by 32, entries of
    // 16 and 48 pixels both score 32.
    const int score = std::abs(w - wantW) + std::abs(h - wantH);
    if (best < 0 || score < bestScore) best = i, bestScore = score;
  }
  const size_t e = 6 + size_t(best) * 16;
  const int w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
  HICON icon = CreateIconFromResourceEx(&data[u32(e + 12)], u32(e + 8), TRUE, 0x00030000, w, h, 0);
  if (!icon) throw EInvalidGraphic("Icon image is not valid");
  Adopt(icon);
  FData = std::move(data);
  Changed(this);
}

void TIcon::SaveToStream(TStream& Stream) {
  if (!FHandle) return;
  if (FData.empty()) throw EInvalidGraphicOperation("Cannot save an icon made from a handle");
  Stream.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TIcon::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) {
  throw EInvalidGraphic("Icons cannot come from the clipboard");
}

void TIcon::SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphic("Icons cannot go to the clipboard");
}

// Looking the resource up first tells a missing one from one that cannot be loaded. ShownName is
// separate because Name may be a number packed into a pointer, which must not be read as text.
void TIcon::LoadFromResource(HINSTANCE Instance, LPCSTR Name, const std::string& ShownName) {
  if (!FindResourceA(Instance, Name, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */))
    throw EResNotFound("Resource " + ShownName + " not found");
  HICON icon = static_cast<HICON>(
      LoadImageA(Instance, Name, IMAGE_ICON, FWidth, FHeight, FWidth || FHeight ? 0 : LR_DEFAULTSIZE));
  if (!icon) throw EInvalidGraphic("Resource " + ShownName + " is no valid icon");
  SetHandle(icon);
}

void TIcon::LoadFromResourceName(HINSTANCE Instance, const std::string& Name) {
  LoadFromResource(Instance, Name.c_str(), Name);
}

void TIcon::LoadFromResourceID(HINSTANCE Instance, int Id) {
  LoadFromResource(Instance, MAKEINTRESOURCEA(Id), std::to_string(Id));
}
