#include "app/uInfo.h"

#include <algorithm>

#include "app/uMain.h"
#include "classlib/Bitmap.h"
#include "classlib/Shell.h"

TFrmInfo* FrmInfo = nullptr;

namespace {

// The product's sign: a small spectrum, aqua bars with red tops, on black.
void DrawSign(TImage* Image) {
  TBitmap* b = Image->GetPicture()->GetBitmap();
  b->SetSize(Image->GetWidth(), Image->GetHeight());
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetColor(clBlack);
  c->FillRect(TRect{0, 0, b->GetWidth(), b->GetHeight()});
  const int heights[] = {10, 22, 38, 30, 44, 26, 16, 34, 20, 12};
  const int bar = b->GetWidth() / int(std::size(heights));
  for (int i = 0; i < int(std::size(heights)); ++i) {
    const int h = std::min(heights[i], b->GetHeight());
    const int x = i * bar, bottom = b->GetHeight();
    c->GetBrush()->SetColor(clAqua);
    c->FillRect(TRect{x, bottom - h, x + bar - 1, bottom});
    c->GetBrush()->SetColor(clRed);
    c->FillRect(TRect{x, bottom - h, x + bar - 1, bottom - h + 3});
  }
}

// A band along the foot: aqua fading into black at both ends.
void DrawBand(TImage* Image) {
  TBitmap* b = Image->GetPicture()->GetBitmap();
  b->SetSize(Image->GetWidth(), Image->GetHeight());
  TCanvas* c = b->GetCanvas();
  const int w = std::max(b->GetWidth(), 1);
  for (int x = 0; x < w; ++x) {
    const int level = 255 - std::abs(2 * x - w) * 255 / w;
    c->GetBrush()->SetColor(TColor(RGB(0, level, level)));
    c->FillRect(TRect{x, 0, x + 1, b->GetHeight()});
  }
}

}  // namespace

TFrmInfo::TFrmInfo(TComponent* AOwner) : TForm(AOwner) {
  // Hiding is closing here: the window lives as long as the program.
  auto hide = [this](TObject*) { Hide(); };
  RegisterMethod<TNotifyEvent>("Image1Click", hide);
  RegisterMethod<TNotifyEvent>("labCloseClick", hide);
  // The shell reports nothing when it fails.
  RegisterMethod<TNotifyEvent>("labWebClick", [](TObject*) { ShellOpen(MakerWebPage); });
  RegisterMethod<TNotifyEvent>("labMailClick", [](TObject*) { ShellOpen(std::string("mailto:") + MakerMailAddress); });
}

void TFrmInfo::Loaded() {
  inherited::Loaded();
  Image1 = dynamic_cast<TImage*>(FindComponent("Image1"));
  Image2 = dynamic_cast<TImage*>(FindComponent("Image2"));
  if (Image1) DrawSign(Image1);
  if (Image2) DrawBand(Image2);
}

IMPLEMENT_CLASS(TFrmInfo, TForm)

void RegisterUInfo() { RegisterClass<TFrmInfo>(); }
