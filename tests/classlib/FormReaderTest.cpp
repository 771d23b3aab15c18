// Stored form descriptions read into components.
#include "classlib/FormReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Lists.h"
#include "classlib/Streams.h"

namespace {

// Shared by all parts: TPart::Loaded appends its name here, and SetUp empties it so that one test
// doesn't see the names of another.
std::vector<std::string> loadedOrder;

enum TShade { shNone, shLight, shDark };
enum TOption { opBold, opWide, opLoud };
using TOptions = TSet<TOption>;
// Names are matched to enumerators by position, so both lists must keep the order of the enums
// above: the third name, shDark, stands for 2.
const TEnumType ShadeType{"TShade", {"shNone", "shLight", "shDark"}};
const TEnumType OptionType{"TOption", {"opBold", "opWide", "opLoud"}};
// Names for particular integers. Level = LevelOff reads as -2, while plain numbers such as -12 are
// still accepted.
const TIdentMap LevelIdents{{-1, "LevelAuto"}, {-2, "LevelOff"}};

// Stands for an object held inside a component. Its property is reached by a dotted path, as
// Inner.Width = 7 in the description.
class TInner : public TPersistent {
  DECLARE_CLASS(TInner, TPersistent)
  int GetWidth() const { return width; }
  void SetWidth(int v) { width = v; }
  int width = 1;
  static std::vector<TPropInfo> PublishedProps() {
    return {published::Int<TInner>("Width", &TInner::GetWidth, &TInner::SetWidth)};
  }
};
IMPLEMENT_CLASS_PROPS(TInner, TPersistent)

class TPart : public TComponent {
  DECLARE_CLASS(TPart, TComponent)
  explicit TPart(TComponent* AOwner) : TComponent(AOwner) {}
  // The inner object and the list belong to the part and go with it. The partner is only a
  // reference to another component and must not be freed here.
  ~TPart() override {
    inner->Free();
    items->Free();
  }

  TShade GetShade() const { return shade; }
  void SetShade(TShade v) { shade = v; }
  TOptions GetOptions() const { return options; }
  void SetOptions(TOptions v) { options = v; }
  int GetLevel() const { return level; }
  void SetLevel(int v) { level = v; }
  long double GetRatio() const { return ratio; }
  void SetRatio(long double v) { ratio = v; }
  std::string GetCaption() const { return caption; }
  void SetCaption(const std::string& v) { caption = v; }
  TPart* GetPartner() const { return partner; }
  // Remembers whether the reader was still at work when the reference arrived, so a test can tell
  // that references are set before reading is declared over.
  void SetPartner(TPart* v) {
    partner = v;
    partnerSetWhileReading = GetComponentState().Contains(csReading);
  }
  TInner* GetInner() const { return inner; }
  // Copies the width and keeps the part's own object, so the caller still owns v, which must not
  // be null. SetItems follows the same rule through Assign.
  void SetInner(TInner* v) { inner->SetWidth(v->GetWidth()); }
  TStringList* GetItems() const { return items; }
  void SetItems(TStringList* v) { items->Assign(v); }

  // Data and Lines have no getter or setter and are absent from PublishedProps; the reader gets at
  // them through these callbacks. The null argument means that no writer is given, and the last
  // one tells whether there is anything to store.
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
          // The buffer has to be sized before reading, and it replaces earlier contents, unlike
          // Lines below, which appends.
          data.resize(size_t(s.GetSize()));
          s.ReadBuffer(data.data(), int32_t(data.size()));
        },
        nullptr, !data.empty());
    filer.DefineProperty(
        "Lines",
        [this](TReader& r) {
          // The begin and end calls must bracket the loop, otherwise the list marks would be left
          // for the reader to take as the next property.
          r.ReadListBegin();
          while (!r.EndOfList()) lines.push_back(r.ReadString());
          r.ReadListEnd();
        },
        nullptr, !lines.empty());
  }

  // The name is recorded before the possible throw, so a part that fails still shows in
  // loadedOrder. The partner is copied here to prove that it was already resolved when Loaded ran.
  // A caption of "fail" is the switch that makes a part throw.
  void Loaded() override {
    TComponent::Loaded();
    loadedOrder.push_back(GetName());
    partnerAtLoaded = partner;
    if (caption == "fail") throw Exception("the part cannot work");
  }

  // Inner and Partner are both object properties but are used differently: the text sets Inner
  // through its subproperties and Partner by the name of another component.
  static std::vector<TPropInfo> PublishedProps() {
    return {
        published::Enum<TPart>("Shade", &TPart::GetShade, &TPart::SetShade, ShadeType),
        published::SetOf<TPart>("Options", &TPart::GetOptions, &TPart::SetOptions, OptionType),
        published::Int<TPart>("Level", &TPart::GetLevel, &TPart::SetLevel, &LevelIdents),
        published::Float<TPart>("Ratio", &TPart::GetRatio, &TPart::SetRatio),
        published::Str<TPart>("Caption", &TPart::GetCaption, &TPart::SetCaption),
        published::Object<TPart>("Partner", &TPart::GetPartner, &TPart::SetPartner),
        published::Object<TPart>("Inner", &TPart::GetInner, &TPart::SetInner),
        published::Object<TPart>("Items", &TPart::GetItems, &TPart::SetItems),
        published::Event<TPart>("OnPing", &TPart::OnPing),
    };
  }

  TShade shade = shNone;
  TOptions options;
  int level = 0;
  long double ratio = 0;
  std::string caption;
  TPart* partner = nullptr;
  // What partner held when Loaded ran; comparing it with partner shows whether the reference came
  // too late.
  TPart* partnerAtLoaded = nullptr;
  bool partnerSetWhileReading = false;
  // Made with the part, so a path such as Inner.Width has an object to write to before anything is
  // read.
  TInner* inner = NewObject<TInner>();
  TStringList* items = NewObject<TStringList>();
  std::vector<uint8_t> data;
  std::vector<std::string> lines;
  TNotifyEvent OnPing;
};
IMPLEMENT_CLASS_PROPS(TPart, TComponent)

// A component that makes its own parts; descriptions never mention them.
class TComposite : public TPart {
  // Both inner parts are owned by the composite itself, not by the root, so they don't count among
  // the root's components. The second one stays unnamed.
  DECLARE_CLASS(TComposite, TPart)
  explicit TComposite(TComponent* AOwner) : TPart(AOwner) {
    first = NewObject<TPart>(this);
    first->SetName("FirstPart");
    second = NewObject<TPart>(this);
  }
  TPart* first;
  TPart* second;
};
IMPLEMENT_CLASS(TComposite, TPart)

// A component that cannot be made, as one that finds no system resource left.
class TFailing : public TComponent {
  // Throws from its constructor, so the reader has to report a component that never came to exist.
  DECLARE_CLASS(TFailing, TComponent)
  explicit TFailing(TComponent* AOwner) : TComponent(AOwner) {
    throw EOutOfResources("Not enough timers available");
  }
};
IMPLEMENT_CLASS(TFailing, TComponent)

class TRootForm : public TPart {
  DECLARE_CLASS(TRootForm, TPart)
  explicit TRootForm() : TPart(nullptr) {
    // Makes the text PartPing in a description resolve to this handler. It captures the root, so
    // the root must outlive any part that may still call it.
    RegisterMethod<TNotifyEvent>("PartPing", [this](TObject* sender) { pingedBy = sender; });
  }
  TObject* pingedBy = nullptr;
};
IMPLEMENT_CLASS(TRootForm, TPart)

class FormReaderTest : public ::testing::Test {
 protected:
  // The reader finds classes by their registered names. TRootForm isn't among them, because each
  // test makes the root itself and passes it in.
  void SetUp() override {
    RegisterClass<TPart>();
    RegisterClass<TComposite>();
    RegisterClass<TFailing>();
    loadedOrder.clear();
  }
};

// Covers the value forms in one text: doubled quotes and #13#10 inside a string, strings joined
// with +, a set, a named integer, hex, a binary block and lists. Alpha names Gamma before it
// exists, and Beta sits inside Alpha.
const char* const kDescription = R"(object Root: TRootForm
  Caption = 'It''s the root'#13#10'of it all'
  object Alpha: TPart
    Shade = shDark
    Options = [opBold, opLoud]
    Level = LevelOff
    Ratio = 2.5
    Partner = Gamma
    Inner.Width = 7
    OnPing = PartPing
    Data = {
      00FF10
      20}
    Lines = (
      'one'
      'two')
    Items.Strings = (
      'first'
      'sec' + 'ond')
    object Beta: TComposite
      Caption = 'nes' +
        'ted'
      Partner = Root
      Level = -12
    end
  end
  object Gamma: TPart
    Partner = Alpha
    Options = []
    Level = $7FFFFFFF
  end
end
)";

TEST_F(FormReaderTest, ReadsADescriptionIntoComponents) {
  TOwned<TRootForm> root(NewObject<TRootForm>());
  ReadComponentText(root.get(), kDescription);

  EXPECT_EQ(root->GetName(), "Root");
  EXPECT_EQ(root->caption, "It's the root\r\nof it all");
  // Alpha, Beta and Gamma all belong to the root, though Beta is written inside Alpha: nesting in
  // the text doesn't change the owner.
  ASSERT_EQ(root->GetComponentCount(), 3) << "the composite's own parts belong to it";
  auto* alpha = dynamic_cast<TPart*>(root->GetComponents(0));
  auto* beta = dynamic_cast<TComposite*>(root->GetComponents(1));
  auto* gamma = dynamic_cast<TPart*>(root->GetComponents(2));
  ASSERT_TRUE(alpha && beta && gamma);
  EXPECT_EQ(alpha->GetName(), "Alpha");
  EXPECT_EQ(beta->GetName(), "Beta");
  EXPECT_EQ(gamma->GetName(), "Gamma");
  EXPECT_EQ(beta->GetComponentCount(), 2);
  EXPECT_EQ(beta->first->GetName(), "FirstPart");

  EXPECT_EQ(alpha->shade, shDark);
  EXPECT_EQ(alpha->options, (TOptions{opBold, opLoud}));
  EXPECT_EQ(alpha->level, -2);
  EXPECT_EQ(alpha->ratio, 2.5L);
  EXPECT_EQ(alpha->inner->width, 7);
  // Line breaks inside the braces don't matter: 00FF10 and 20 join into four bytes.
  EXPECT_EQ(alpha->data, (std::vector<uint8_t>{0x00, 0xFF, 0x10, 0x20}));
  EXPECT_EQ(alpha->lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(alpha->items->GetText(), "first\r\nsecond\r\n");
  EXPECT_EQ(beta->level, -12);
  EXPECT_EQ(beta->caption, "nested");
  EXPECT_EQ(gamma->level, 0x7FFFFFFF);
  EXPECT_TRUE(gamma->options.Empty());

  // Forward and backward references, resolved before any Loaded and while reading.
  EXPECT_EQ(alpha->partner, gamma);
  EXPECT_EQ(gamma->partner, alpha);
  EXPECT_EQ(beta->partner, root.get());
  EXPECT_EQ(alpha->partnerAtLoaded, gamma);
  EXPECT_TRUE(alpha->partnerSetWhileReading);

  // Loaded runs in the order of the text, the outer object before those nested in it.
  EXPECT_EQ(loadedOrder, (std::vector<std::string>{"Root", "Alpha", "Beta", "Gamma"}));
  for (TComponent* c : {static_cast<TComponent*>(root.get()), static_cast<TComponent*>(alpha)})
    EXPECT_FALSE(c->GetComponentState().Contains(csLoading) || c->GetComponentState().Contains(csReading));

  ASSERT_TRUE(alpha->OnPing);
  // Calling the event proves that it is bound to the root's handler and not merely set.
  alpha->OnPing(alpha);
  EXPECT_EQ(root->pingedBy, alpha);
}

TEST_F(FormReaderTest, MalformedDescriptionsNameTheLine) {
  struct Case {
    std::string text;
    int line;
    const char* says;
  };
  // A list nested 200000 deep has to be refused by a depth limit; plain recursion could run out of
  // stack before reaching the end.
  const std::string deepList = "object R: TRootForm\n  Lines = " + std::string(200000, '(');
  std::string deepObjects = "object R: TRootForm\n";
  for (int i = 0; i < 300; ++i) deepObjects += "object A" + std::to_string(i) + ": TPart\n";
  // Some rows sit right at a limit: 2147483648 is one above the largest int, and 0F1 has three
  // digits where bytes need pairs. Names compare without case, so object a collides with object A.
  // A missing end is reported at the line where the text stops.
  const Case cases[] = {
      {"object R: TRootForm\n  Shade = shPurple\nend", 2, "shPurple"},
      {"object R: TRootForm\n  Level = Unknown\nend", 2, "Unknown"},
      {"object R: TRootForm\n  Nothing = 1\nend", 2, "Nothing does not exist"},
      {"object R: TRootForm\n\n  object X: TMissing\n  end\nend", 3, "TMissing not found"},
      {"object R: TRootForm\n  Caption = 'open\nend", 2, "unterminated"},
      {"object R: TRootForm\n  Partner = Nobody\nend", 2, "Nobody not found"},
      {"object R: TRootForm\n  Caption = 12\nend", 2, "invalid value"},
      {"object R: TRootForm\n  Data = {0F1}\nend", 2, "odd number"},
      {"object R: TRootForm\n  OnPing = NoSuchMethod\nend", 2, "NoSuchMethod not found"},
      {"object R: TRootForm\n  Options = [opBold, opNope]\nend", 2, "opNope"},
      {"object R: TRootForm\n  object A: TPart\n  end\n  object a: TPart\n  end\nend", 4, "already exists"},
      {"object R: TRootForm\n  Caption = 'x'\n", 3, "'end' expected"},
      {"object R: TRootForm\n  object A: TPart\n\n    object X: TFailing\n    end\n  end\nend", 4,
       "TFailing: Not enough timers available"},
      {"object R: TRootForm\n  Caption = 'x'\n  Items = <\n    item\n      Caption = 'y'\n    end>\nend", 3,
       "collection values are not supported"},
      {deepList, 2, "nesting deeper"},
      {deepObjects, 257, "nesting deeper"},
      {"object R: TRootForm\n  Level = 5000000000\nend", 2, "out of range"},
      {"object R: TRootForm\n  Level = 2147483648\nend", 2, "out of range"},
      {"object R: TRootForm\n  Inner.Width = -2147483649\nend", 2, "out of range"},
      {"object R: TRootForm\n  Ratio = 1e99999\nend", 2, "out of range"},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh root, since a failed read may leave components and values behind that
    // would disturb the next row.
    TOwned<TRootForm> root(NewObject<TRootForm>());
    try {
      ReadComponentText(root.get(), c.text);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 80);
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message.find("line " + std::to_string(c.line) + ":"), std::string::npos)
          << e.Message;
      EXPECT_NE(e.Message.find(c.says), std::string::npos) << e.Message;
    }
  }
}

TEST_F(FormReaderTest, AFailingLoadedLeavesNoComponentLoadingAndNamesTheFormAndLine) {
  TOwned<TRootForm> root(NewObject<TRootForm>());
  try {
    ReadComponentText(root.get(),
                      "object Root: TRootForm\n  object A: TPart\n    Caption = 'fail'\n  end\n"
                      "  object B: TPart\n    Caption = 'fail'\n  end\n  object C: TPart\n  end\nend");
    ADD_FAILURE() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message.find("line 2: loading Root.A (TPart): the part cannot work"), std::string::npos)
        << e.Message;
  }
  // One failure must not stop the others: C still gets its Loaded call after A and B have thrown,
  // and no component is left marked as loading.
  EXPECT_EQ(loadedOrder, (std::vector<std::string>{"Root", "A", "B", "C"}));
  for (int i = 0; i < root->GetComponentCount(); ++i)
    EXPECT_FALSE(root->GetComponents(i)->GetComponentState().Contains(csLoading)) << i;
  EXPECT_FALSE(root->GetComponentState().Contains(csLoading));
}

}  // namespace
