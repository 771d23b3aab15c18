/*
 * Keeps one enhanced metafile handle with its size in pixels. Streams, the clipboard and other
 * metafiles all deliver their picture through SetHandle, which frees the old handle, measures the
 * new one and reports the change. Handles that belong to someone else are copied first, because
 * this object deletes the one it holds.
 */
#include "Metafile.h"

#include <vector>

#include "Canvas.h"
#include "Exceptions.h"
#include "GdiHandles.h"
#include "Streams.h"

IMPLEMENT_CLASS(TMetafile, TGraphic)

TMetafile::~TMetafile() {
  if (FHandle) DeleteEnhMetaFile(FHandle);
}

void TMetafile::SetHandle(HENHMETAFILE Value) {
  // Setting the handle already held must not delete it; it is only measured again.
  if (FHandle && FHandle != Value) DeleteEnhMetaFile(FHandle);
  FHandle = Value;
  FWidth = FHeight = 0;
  if (FHandle) {
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(FHandle, sizeof header, &header);
    // The frame is in 0.01 mm; the reference device says how many of those make a pixel.
    const LONG mmX = header.szlMillimeters.cx, mmY = header.szlMillimeters.cy;
    const LONG pxX = header.szlDevice.cx, pxY = header.szlDevice.cy;
    if (mmX > 0 && mmY > 0) {
      // A frame 5000 units wide (50 mm) on a device of 1920 pixels over 480 mm gives 5000 * 1920 /
      // 48000 = 200 pixels.
      FWidth = MulDiv(header.rclFrame.right - header.rclFrame.left, pxX, mmX * 100);
      FHeight = MulDiv(header.rclFrame.bottom - header.rclFrame.top, pxY, mmY * 100);
    }
  }
  Changed(this);
}

void TMetafile::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (!Source) {
    SetHandle(nullptr);
    return;
  }
  if (auto* metafile = dynamic_cast<TMetafile*>(Source)) {
    SetHandle(metafile->FHandle ? CopyEnhMetaFileA(metafile->FHandle, nullptr) : nullptr);
    // Must follow SetHandle, which has just reset the size to the frame's; the source may carry a
    // size set by hand.
    FWidth = metafile->FWidth;
    FHeight = metafile->FHeight;
    return;
  }
  TGraphic::Assign(Source);
}

void TMetafile::Draw(TCanvas* Canvas, const TRect& R) {
  if (!FHandle) return;
  const RECT r = R;
  PlayEnhMetaFile(Canvas->GetHandle(), FHandle, &r);
}

void TMetafile::LoadFromStream(TStream& Stream) {
  const int64_t size = Stream.GetSize() - Stream.GetPosition();
  // Everything up to the stream's end is taken as the metafile. The 64 MB limit also keeps the
  // casts below in range.
  if (size < int64_t(sizeof(ENHMETAHEADER)) || size > (int64_t(64) << 20)) throw EInvalidGraphic("Metafile is not valid");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  Stream.ReadBuffer(data.data(), int32_t(size));
  HENHMETAFILE handle = SetEnhMetaFileBits(UINT(data.size()), data.data());
  if (!handle) throw EInvalidGraphic("Metafile is not valid");
  // Reached only with a valid handle, so a failed load keeps the old picture.
  SetHandle(handle);
}

void TMetafile::SaveToStream(TStream& Stream) {
  if (!FHandle) return;
  std::vector<uint8_t> data(GetEnhMetaFileBits(FHandle, 0, nullptr));
  GetEnhMetaFileBits(FHandle, UINT(data.size()), data.data());
  Stream.WriteBuffer(data.data(), int32_t(data.size()));
}

void TMetafile::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE) {
  if (Format != CF_ENHMETAFILE || !Data) throw EInvalidGraphic("Unsupported clipboard format");
  SetHandle(CopyEnhMetaFileA(HENHMETAFILE(Data), nullptr));
}

void TMetafile::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = CF_ENHMETAFILE;
  Data = FHandle ? HANDLE(CopyEnhMetaFileA(FHandle, nullptr)) : nullptr;
  Palette = nullptr;
}
