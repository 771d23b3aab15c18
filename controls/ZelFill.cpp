/*
 * Paints a panel face before the inherited panel paints, choosing between an application handler,
 * a tile from a bitmap list and the plain colour, in that order. The list is not owned: an
 * observer asks for a repaint when the list reports a change, and a free notification clears the
 * pointer when the list goes away.
 */
#include "ZelFill.h"

#include <windows.h>

#include "engine/ZelUtils.h"

IMPLEMENT_CLASS_PROPS(TZelPanelFill, TZelPanel)

std::vector<TPropInfo> TZelPanelFill::PublishedProps() {
  using P = TZelPanelFill;
  return {published::Object<P>("BitmapList", &P::GetBitmapList, &P::SetBitmapList),
          published::Int<P>("BitmapIndex", &P::GetBitmapIndex, &P::SetBitmapIndex),
          published::Int<P>("BitmapBackIndex", &P::GetBitmapBackIndex, &P::SetBitmapBackIndex),
          published::Bool<P>("FillBevel", &P::GetFillBevel, &P::SetFillBevel),
          published::Event<P>("OnFillPanel", &P::OnFillPanel)};
}

TZelPanelFill::TZelPanelFill(TComponent* AOwner) : TZelPanel(AOwner), FObserver(NewObject<TZelObserver>()) {
  FObserver->OnUpdate = [this](TObject*, TObject*) { Refresh(); };
  // The face is filled before the panel paints: its inner fill does nothing.
  InnerFillHandler = [](TObject*, TCanvas*, const TRect&) {};
  SetDrawBorder(false);
}

TZelPanelFill::~TZelPanelFill() {
  InnerFillHandler = nullptr;
  // The observer must leave the list before it is freed below, or the list would keep a dangling
  // pointer.
  if (FBitmapList) {
    FBitmapList->RemoveObserver(FObserver.get());
    FBitmapList->RemoveFreeNotification(this);
    FBitmapList = nullptr;
  }
  FObserver.reset();
}

void TZelPanelFill::SetBitmapList(TZelBitmapList* Value) {
  if (FBitmapList) FBitmapList->RemoveObserver(FObserver.get());
  FBitmapList = Value;
  if (FBitmapList) {
    FBitmapList->AddObserver(FObserver.get());
    FBitmapList->FreeNotification(this);
  }
  Refresh();
}

void TZelPanelFill::SetBitmapIndex(int32_t Value) {
  if (Value == FBitmapIndex) return;
  // Negative values become -1, which means no picture; the upper end is left open because the list
  // may be set or filled later.
  FBitmapIndex = Value < -1 ? -1 : Value;
  Refresh();
}

void TZelPanelFill::SetBitmapBackIndex(int32_t Value) {
  if (Value == FBitmapBackIndex) return;
  FBitmapBackIndex = Value < -1 ? -1 : Value;
  Invalidate();
}

bool TZelPanelFill::HasBitmap() const {
  // The index is checked against the present count at each use, so an index past the end falls
  // back to the colour.
  return FBitmapList && FBitmapIndex >= 0 && FBitmapIndex < FBitmapList->Count();
}

TBitmap* TZelPanelFill::CurrentBitmap() const { return HasBitmap() ? FBitmapList->GetBitmap(FBitmapIndex) : nullptr; }

void TZelPanelFill::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  if (OnFillPanel) {
    OnFillPanel(this, canvas, client);
  } else if (HasBitmap()) {
    TBitmap* tile = CurrentBitmap();
    TCanvas* source = tile->GetCanvas();
    // The tile's canvas stays locked while its bitmap is copied, and the catch block releases the
    // lock if copying throws.
    source->Lock();
    try {
      TileBlt(canvas->GetHandle(), tile, client, SRCCOPY);
    } catch (...) {
      source->Unlock();
      throw;
    }
    source->Unlock();
  } else {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(client);
  }
  // This comes last so that what the panel draws itself lies over the finished face.
  inherited::Paint();
}

void TZelPanelFill::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FBitmapList) SetBitmapList(nullptr);
}

void RegisterZelFill() { RegisterClass<TZelPanelFill>(); }
