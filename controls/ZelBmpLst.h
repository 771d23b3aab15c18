// The bitmap list: an owned, ordered list of bitmaps that tells its observers of every
// change and is stored in forms as the binary property ListItems, raw or compressed
// block by block with LZRW1-KH; and the base of the controls that show one of its
// entries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Streams.h"
#include "engine/ZelObj.h"
#include "engine/ZelObsrv.h"

// ---- LZRW1-KH -----------------------------------------------------------------------
// Source bytes per block, and the areas a block needs: the compressor's output holds a
// block plus 6 bytes, a stored block is one byte longer than its source.
constexpr uint32_t LZRWBlockSize = 32781;
constexpr uint32_t LZRWOutputArea = LZRWBlockSize + 6;
constexpr uint32_t LZRWInputArea = LZRWBlockSize + 1;

// Compresses Size (at most LZRWBlockSize) bytes into Dest (LZRWOutputArea bytes) and
// gives the block's length; a block that would not shrink is stored (0x80 + the bytes).
uint32_t LZRWCompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size);
// Expands a block of Size bytes into Dest (room for Capacity bytes) and gives the count
// produced. EStreamError "Invalid BitmapList stream" for a block that is empty, ends
// inside an item, copies from before the output's start or overruns Capacity.
uint32_t LZRWDecompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size, uint32_t Capacity);

// ---- TZelBitmapList -----------------------------------------------------------------
using TEncodeEvent = std::function<void(TObject* Sender, char* Buffer, uint32_t Length)>;
using TLoadedEvent = std::function<void(TObject* Sender, TBitmap* Bmp)>;

class TZelBitmapList : public TZelNonVisualComponent {
  DECLARE_CLASS(TZelBitmapList, TZelNonVisualComponent)
  explicit TZelBitmapList(TComponent* AOwner);
  ~TZelBitmapList() override;

  int32_t Count() const { return int32_t(FItems.size()); }
  // The stored bitmap itself, switched to HandleType without a change report.
  virtual TBitmap* GetBitmap(int32_t Index);
  // Copies Bitmap into the entry: the list keeps its own bitmap and its change hook.
  virtual void SetBitmap(int32_t Index, TBitmap* Bitmap);
  int32_t Add(TBitmap* Bitmap);
  // Stores a copy of Bitmap (an empty bitmap for nullptr) at Index.
  void Insert(int32_t Index, TBitmap* Bitmap);
  void Delete(int32_t Index);
  void Clear();
  void AddList(TZelBitmapList* Source);
  void Assign(TPersistent* Source) override;

  void BeginUpdate();
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }
  void AddObserver(TZelObserver* Observer);
  void RemoveObserver(TZelObserver* Observer);
  TZelObservable* GetObservers() const { return FObservers.get(); }

  // The ListItems form. Loading raises EStreamError "Invalid BitmapList stream" for
  // anything that is not a whole, consistent stream, with the list cleared.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

  bool GetCompressed() const { return FCompressed; }
  void SetCompressed(bool Value) { FCompressed = Value; }
  TBitmapHandleType GetHandleType() const { return FHandleType; }
  void SetHandleType(TBitmapHandleType Value) { FHandleType = Value; }

  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange, OnChanging;
  TEncodeEvent OnEncode, OnDecode;
  TLoadedEvent OnBmpLoaded;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  virtual void Changed();
  virtual void Changing();
  virtual void ReadListItems(TStream& Stream);
  virtual void WriteListItems(TStream& Stream);
  virtual void DoChange(bool IsChanging);
  void ReadStream(TStream& Stream, bool Reload);
  void WriteCompressed(TStream& Source, TStream& Dest, int64_t Size);
  void ReadCompressed(TStream& Source, TMemoryStream& Dest, int64_t RecordEnd);
  void BitmapChange(TObject* Sender);
  // Stores Bitmap itself at Index, hooked, with the change reports of an insertion.
  void Adopt(int32_t Index, TOwned<TBitmap> Bitmap);
  void CheckIndex(int32_t Index, int32_t Limit) const;

  std::vector<TBitmap*> FItems;
  int32_t FUpdateCount = 0;
  TOwned<TZelObservable> FObservers;
  bool FCompressed = false;
  TBitmapHandleType FHandleType = bmDDB;
};

// ---- TZelCustomBitmapListControl ----------------------------------------------------
constexpr TColor TransparentMarker = TColor(0x20000000);
constexpr UINT CM_TRANSPARENTCHANGED = 0xB0FA;

class TZelCustomBitmapListControl : public TZelGraphicControl {
  DECLARE_CLASS(TZelCustomBitmapListControl, TZelGraphicControl)
  explicit TZelCustomBitmapListControl(TComponent* AOwner);
  ~TZelCustomBitmapListControl() override;

  TZelBitmapList* GetBitmapList() const { return FBitmapList; }
  void SetBitmapList(TZelBitmapList* Value);
  int32_t GetBitmapIndex() const { return FBitmapIndex; }
  void SetBitmapIndex(int32_t Value);
  virtual TColor GetTransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);
  bool IsTransparentColorStored() const { return FTransparentMode == tmFixed; }
  int32_t GetTag2() const { return FTag2; }
  void SetTag2(int32_t Value) { FTag2 = Value; }

  bool HasBitmap() const;
  TBitmap* CurrentBitmap() const;

 protected:
  virtual TColor GetDefaultTransparentColor();
  virtual void BitmapChanged();
  virtual void CMTransparentChanged(TMessage& Message);
  void Dispatch(TMessage& Message) override;
  HPALETTE GetPalette() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ObserverUpdate(TObject* Sender, TObject* Data);

  int32_t FTag2 = 0;
  int32_t FBitmapIndex = -1;
  TZelBitmapList* FBitmapList = nullptr;
  TOwned<TZelObserver> FObserver;
  TColor FTransparentColor = TransparentMarker;
  TTransparentMode FTransparentMode = tmAuto;
};

// The published part of the bitmap-list controls.
std::vector<TPropInfo> BitmapListControlProps();

// Makes TZelBitmapList known to stored forms.
void RegisterZelBmpLst();
