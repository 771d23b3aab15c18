// The demo form: a form made from its stored description (resource TDEMOFORM), with a
// bevelled custom control and a graphic control on an aligned panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"

namespace {

// A windowed control with a sunken two-pixel bevel around its colour.
class TDemoMeter : public TCustomControl {
  DECLARE_CLASS(TDemoMeter, TCustomControl)
  explicit TDemoMeter(TComponent* AOwner) : TCustomControl(AOwner) {
    // Paint covers the whole client area, bevel and inside alike, as an opaque control must; a
    // Paint that left gaps would break that promise.
    FControlStyle.Include(csOpaque);
    FParentColor = false;
  }
  // TabOrder and TabStop come from the windowed controls' list, the rest from the list for
  // controls in general, and the two are joined into one.
  static std::vector<TPropInfo> PublishedProps() {
    auto props = ControlProps({"Align", "Color", "Visible", "OnClick"});
    auto win = WinControlProps({"TabOrder", "TabStop"});
    props.insert(props.end(), win.begin(), win.end());
    return props;
  }

 protected:
  void Paint() override {
    TRect r = GetClientRect();
    // Frame3D also shrinks r by the bevel. For the 100 by 32 meter r goes from 0,0,100,32 to
    // 2,2,98,30, so the fill below leaves the bevel standing.
    Frame3D(GetCanvas(), r, clBtnShadow, clBtnHighlight, 2);
    GetCanvas()->GetBrush()->SetColor(GetColor());
    GetCanvas()->FillRect(r);
  }
};
IMPLEMENT_CLASS_PROPS(TDemoMeter, TCustomControl)

// A windowless lamp in its colour.
class TDemoLamp : public TGraphicControl {
  DECLARE_CLASS(TDemoLamp, TGraphicControl)
  explicit TDemoLamp(TComponent* AOwner) : TGraphicControl(AOwner) {
    FControlStyle.Include(csOpaque);
    FParentColor = false;
  }
  // No TabOrder or TabStop here: a control without a window cannot take the focus.
  static std::vector<TPropInfo> PublishedProps() { return ControlProps({"Color", "Visible", "OnClick"}); }

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(GetColor());
    // The origin is the lamp's own corner, although the pixels land in the parent's window.
    GetCanvas()->FillRect(Rect(0, 0, GetWidth(), GetHeight()));
  }
};
IMPLEMENT_CLASS_PROPS(TDemoLamp, TGraphicControl)

class TDemoForm : public TForm {
  DECLARE_CLASS(TDemoForm, TForm)
  explicit TDemoForm(TComponent* AOwner) : TForm(AOwner) {
    // Handlers are registered by name in the constructor, ahead of the reading of the description
    // that refers to them. FormCreate runs after that reading, when the children exist and can be
    // looked up. The casts are unchecked, so both names must keep their types in the description.
    RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject*) {
      TopPanel = static_cast<TPanel*>(FindComponent("TopPanel"));
      Lamp = static_cast<TDemoLamp*>(FindComponent("Lamp"));
      created = true;
    });
    RegisterMethod<TNotifyEvent>("LampClick", [this](TObject* sender) {
      if (sender == Lamp) ++lampClicks;
    });
  }
  // Both pointers stay null until FormCreate has run. They only refer to the components and do not
  // own them.
  TPanel* TopPanel = nullptr;
  TDemoLamp* Lamp = nullptr;
  bool created = false;
  int lampClicks = 0;
};
IMPLEMENT_CLASS(TDemoForm, TForm)

// A form class whose description was never stored.
class TMissingForm : public TForm {
  DECLARE_CLASS(TMissingForm, TForm)
  using TForm::TForm;
};
IMPLEMENT_CLASS(TMissingForm, TForm)

TDemoForm* NewDemoForm() {
  InitApplication();
  InitClassLib();
  // Both classes must be registered before the form is made, because its description names them.
  // The caller owns the form returned.
  RegisterClass<TDemoMeter>();
  RegisterClass<TDemoLamp>();
  return NewObject<TDemoForm>(nullptr);
}

// The cast is unchecked, so the name must belong to a control and not to some other kind of
// component.
TControl* Find(TComponent* form, const char* name) { return static_cast<TControl*>(form->FindComponent(name)); }

// The last two numbers are edges, not sizes: a control of 100 by 32 at 8,8 gives "8,8,108,40".
std::string Bounds(TControl* c) {
  TRect r = c->GetBoundsRect();
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(DemoForm, IsBuiltFromItsDescriptionWithItsChildrenAligned) {
  TOwned<TDemoForm> form(NewDemoForm());
  EXPECT_TRUE(form->created);  // OnCreate ran once the description was read
  EXPECT_EQ(form->GetCaption(), "Sonarwick demo");
  EXPECT_TRUE(form->GetKeyPreview());
  EXPECT_FALSE(form->GetVisible());
  std::vector<std::string> names;
  for (int i = 0; i < form->GetComponentCount(); ++i) names.push_back(form->GetComponents(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"TopPanel", "Meter", "Lamp", "BottomPanel", "LeftPanel", "ClientPanel"}));
  EXPECT_EQ(form->Lamp->GetParent(), form->TopPanel);
  EXPECT_EQ(form->Lamp->GetCursor(), crHandPoint);
  // A bold style of its own ends the link to the parent's font; LeftPanel sets nothing and still
  // follows it.
  EXPECT_TRUE(Find(form.get(), "BottomPanel")->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_FALSE(Find(form.get(), "BottomPanel")->GetParentFont());
  EXPECT_TRUE(Find(form.get(), "LeftPanel")->GetParentFont());

  // Top and bottom panels take the full width first, the left panel the height between them, the
  // client panel the rest. With a client height of 200 the bottom panel starts at 200 - 24 = 176,
  // with 300 at 276. The meter is not aligned and stays put.
  struct Case {
    const char* Name;
    std::string At320x200, At400x300;
  } cases[] = {
      {"TopPanel", "0,0,320,48", "0,0,400,48"},
      {"BottomPanel", "0,176,320,200", "0,276,400,300"},
      {"LeftPanel", "0,48,80,176", "0,48,80,276"},
      {"ClientPanel", "80,48,320,176", "80,48,400,276"},
      {"Meter", "8,8,108,40", "8,8,108,40"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bounds(Find(form.get(), c.Name)), c.At320x200) << c.Name;
  form->SetClientWidth(400);
  form->SetClientHeight(300);
  for (const Case& c : cases) EXPECT_EQ(Bounds(Find(form.get(), c.Name)), c.At400x300) << c.Name;

  std::vector<std::string> tabOrder;
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  for (TWinControl* c : list) tabOrder.push_back(c->GetName());
  // Tab order is not creation order: LeftPanel leads although it was created fifth. Meter follows
  // the panel that holds it, and Lamp is absent because it has no window.
  EXPECT_EQ(tabOrder, (std::vector<std::string>{"LeftPanel", "TopPanel", "Meter", "BottomPanel", "ClientPanel"}));
}

TEST(DemoForm, ShownItPaintsItsControlsAndTheLampAnswersClicks) {
  TOwned<TDemoForm> form(NewDemoForm());
  form->SetBounds(800, 600, form->GetWidth(), form->GetHeight());  // away from other tests' windows: the cursor moves
  form->Show();
  // Painting has to be finished before pixels are read, so the update is forced and the queue
  // emptied.
  form->Update();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

  HWND panel = form->TopPanel->GetHandle();
  HDC dc = GetDC(panel);
  EXPECT_EQ(GetPixel(dc, 130, 20), RGB(255, 0, 0));               // the lamp, painted by the panel
  EXPECT_EQ(GetPixel(dc, 8, 8), GetSysColor(COLOR_BTNSHADOW));    // the meter's sunken bevel
  // Right and bottom edges are exclusive, so 107,39 is the last pixel of a meter ending at 108,40.
  EXPECT_EQ(GetPixel(dc, 107, 39), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 50, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));  // the panel's raised bevel
  ReleaseDC(panel, dc);

  // The lamp has no window, so its mouse messages go to the panel, which passes them on. Press and
  // release differ by a pixel but both hit the lamp, which makes one click.
  SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(125, 15));
  SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(126, 16));
  SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 40));  // the panel itself
  SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(60, 40));
  EXPECT_EQ(form->lampClicks, 1);

  // Over the lamp the panel shows the lamp's cursor, elsewhere its own (the class's).
  auto cursorAt = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(panel, &p);
    SetCursorPos(p.x, p.y);
    // The message carries no coordinates, so the real cursor has to be moved first. Sending it
    // directly gives the answer at once, without waiting for mouse input.
    SendMessageA(panel, WM_SETCURSOR, reinterpret_cast<WPARAM>(panel), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  EXPECT_EQ(cursorAt(130, 20), LoadCursorA(nullptr, IDC_HAND));
  form->Lamp->SetCursor(crCross);  // under the mouse: shown at once
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
  EXPECT_EQ(cursorAt(200, 20), LoadCursorA(nullptr, IDC_ARROW));
}

TEST(DemoForm, ImageOfTheFormNeverShown) {
  TOwned<TDemoForm> form(NewDemoForm());
  // Making the image creates the window handles but must not show the form. The caller owns the
  // bitmap, which has the size of the client area.
  TOwned<TBitmap> image(form->GetFormImage());
  EXPECT_FALSE(IsWindowVisible(form->GetHandle()));
  ASSERT_EQ(image->GetWidth(), 320);
  ASSERT_EQ(image->GetHeight(), 200);
  HDC dc = image->GetCanvas()->GetHandle();
  EXPECT_EQ(GetPixel(dc, 130, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 50, 20), RGB(0, 0, 0));
  // This point lies in ClientPanel, which spans 80,48 to 320,176.
  EXPECT_EQ(GetPixel(dc, 200, 110), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(dc, 0, 48), GetSysColor(COLOR_BTNSHADOW));  // the left panel's sunken bevel
}

TEST(DemoForm, FormClassWithoutDescriptionIsRefused) {
  InitClassLib();
  try {
    // The exception leaves NewObject before the owner receives anything; reaching the next line
    // means that the missing description went unnoticed.
    TOwned<TMissingForm> form(NewObject<TMissingForm>(nullptr));
    FAIL() << "created without a description";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message, "Resource TMissingForm not found");
  }
  // A plain form needs none.
  TOwned<TForm> plain(NewObject<TForm>(nullptr));
  EXPECT_EQ(plain->GetComponentCount(), 0);
}

}  // namespace
