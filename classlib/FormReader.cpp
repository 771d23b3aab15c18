/*
 * Builds a live component tree from the text description of a form. The text is first parsed as a
 * whole into objects, properties and typed values, so a syntax error is raised before any
 * component is touched. The loader then walks that tree: it creates components through the class
 * registry, assigns properties through their property info, and falls back to what
 * DefineProperties offers, with TReader handing out the values. References between components wait
 * until the whole tree exists, and Loaded is called last. Errors detected here are raised as
 * EReadError with the line of the text they concern.
 */
#include "FormReader.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Exceptions.h"
#include "Streams.h"
#include "SysUtils.h"

namespace {

// The line prefix is added here and nowhere else. That is why the handlers further down rethrow an
// EReadError untouched and wrap only other exceptions; otherwise a message would carry two
// prefixes.
[[noreturn]] void ErrorAt(int Line, const std::string& Message) {
  throw EReadError("Error reading stored form, line " + std::to_string(Line) + ": " + Message);
}

// ---------------------------------------------------------------------------
// Parsing

struct TDfmProperty {
  std::string name;  // may be dotted: Font.Style
  TDfmValue value;
  int line = 0;
};

// Properties and children are kept in separate lists, each in text order. An object's properties
// are therefore all applied before its first child is created, even where the text mixes the two.
struct TDfmObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<TDfmProperty> properties;
  std::vector<TDfmObject> children;
};

// A recursive descent parser over a view of the text, so the text must outlive the parser; the
// result holds its own copies. FPos only looks ahead or moves on, and whatever steps over a
// newline must also raise FLine, or later errors name the wrong line.
class TDfmParser {
 public:
  explicit TDfmParser(std::string_view Text) : FText(Text) {}

  TDfmObject ParseRoot() {
    SkipBlanks();
    TDfmObject root = ParseObject();
    SkipBlanks();
    if (!AtEnd()) Fail("text after the final 'end'");
    return root;
  }

 private:
  bool AtEnd() const { return FPos >= FText.size(); }
  // Past the end this gives a zero character, so lookahead needs no bounds check. Loops that would
  // otherwise run on at the end of the text test AtEnd themselves.
  char Peek(size_t Ahead = 0) const {
    return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : '\0';
  }
  [[noreturn]] void Fail(const std::string& Message) const { ErrorAt(FLine, Message); }

  // A // comment is skipped up to its newline but not over it, so the next turn of the loop counts
  // the line. The casts to unsigned char matter because the character tests are undefined for
  // negative values.
  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++FPos;
      } else if (c == '/' && Peek(1) == '/') {
        while (!AtEnd() && Peek() != '\n') ++FPos;
      } else {
        break;
      }
    }
  }

  static bool IdentStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; }
  static bool IdentChar(char C) { return IdentStart(C) || std::isdigit(static_cast<unsigned char>(C)); }

  // With Dotted, a dot is taken only when another identifier starts right after it: Font.Style is
  // read as one name, while from "Font." only Font is taken.
  std::string ReadIdent(bool Dotted) {
    SkipBlanks();
    if (!IdentStart(Peek())) Fail(std::string("identifier expected") + Found());
    const size_t start = FPos;
    while (!AtEnd() && (IdentChar(Peek()) || (Dotted && Peek() == '.' && IdentStart(Peek(1))))) ++FPos;
    return std::string(FText.substr(start, FPos - start));
  }

  std::string Found() const {
    if (AtEnd()) return ", found the end of the text";
    return std::string(", found '") + Peek() + "'";
  }

  void Expect(char C) {
    SkipBlanks();
    if (Peek() != C) Fail(std::string("'") + C + "' expected" + Found());
    ++FPos;
  }

  // Skips blanks but does not consume the word; the caller must step over it. The test of the
  // following character keeps a property such as EndColor from being taken for "end".
  bool IsKeyword(std::string_view Word) {
    SkipBlanks();
    if (FText.size() - FPos < Word.size()) return false;
    if (!SameText(FText.substr(FPos, Word.size()), Word)) return false;
    return !IdentChar(Peek(Word.size()));
  }

  // Objects and lists nest at most this deep; deeper text is refused before it can
  // exhaust the stack.
  static constexpr int MaxNesting = 256;
  // Objects and lists share the one depth count. At the limit the constructor fails before
  // counting, and its destructor then does not run, so the count stays balanced on every way out.
  struct TNestingGuard {
    TDfmParser& Parser;
    explicit TNestingGuard(TDfmParser& Parser) : Parser(Parser) {
      if (Parser.FDepth == MaxNesting)
        Parser.Fail("nesting deeper than " + std::to_string(MaxNesting) + " levels");
      ++Parser.FDepth;
    }
    ~TNestingGuard() { --Parser.FDepth; }
  };

  // Accepts "object Name: TClass" and "object TClass", and treats "inherited" the same way. The
  // depth guard lives for the whole call, so each nested child adds one level.
  TDfmObject ParseObject() {
    TNestingGuard nesting(*this);
    TDfmObject object;
    object.line = FLine;
    if (!IsKeyword("object") && !IsKeyword("inherited"))
      Fail("'object' expected" + Found());
    // Steps over the keyword, which IsKeyword only looked at.
    ReadIdent(false);
    const std::string first = ReadIdent(false);
    SkipBlanks();
    if (Peek() == ':') {
      ++FPos;
      object.name = first;
      object.className = ReadIdent(false);
    } else {
      // Without a colon the single word is the class, and the object stays unnamed.
      object.className = first;
    }
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("'end' expected for object " + object.name + " (opened on line " +
                        std::to_string(object.line) + ")");
      if (IsKeyword("end")) {
        FPos += 3;
        return object;
      }
      if (IsKeyword("object") || IsKeyword("inherited")) {
        object.children.push_back(ParseObject());
        continue;
      }
      TDfmProperty property;
      // Taken after the blanks are skipped, so it is the line of the property's name even when the
      // value runs over many lines.
      property.line = FLine;
      property.name = ReadIdent(true);
      Expect('=');
      property.value = ParseValue();
      object.properties.push_back(std::move(property));
    }
  }

  // The first character alone decides the kind of value. True, False and nil get no special
  // treatment here: they come out as identifiers, and the property or reader that receives them
  // gives them meaning.
  TDfmValue ParseValue() {
    SkipBlanks();
    TDfmValue v;
    v.line = FLine;
    const char c = Peek();
    if (c == '\'' || c == '#') {
      v.kind = TDfmValue::vaString;
      v.text = ParseString();
    } else if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      ParseNumber(v);
    } else if (c == '[') {
      ++FPos;
      v.kind = TDfmValue::vaSet;
      SkipBlanks();
      // An empty set [] is accepted, but a comma must be followed by another element, so [a,]
      // fails.
      if (Peek() != ']') {
        for (;;) {
          v.elements.push_back(ReadIdent(false));
          SkipBlanks();
          if (Peek() == ',') { ++FPos; continue; }
          break;
        }
      }
      Expect(']');
    } else if (c == '(') {
      TNestingGuard nesting(*this);
      ++FPos;
      v.kind = TDfmValue::vaList;
      for (;;) {
        SkipBlanks();
        if (Peek() == ')') break;
        if (AtEnd()) Fail("')' expected" + Found());
        // Items are separated by blanks alone and may be lists themselves: (1 'a' (2 3)) has three
        // items, the last with two of its own. A comma between items is an error.
        v.items.push_back(ParseValue());
      }
      ++FPos;
    } else if (c == '{') {
      ++FPos;
      v.kind = TDfmValue::vaBinary;
      ParseBinary(v);
    } else if (c == '<') {
      // No component here keeps collections: such a value could only be dropped.
      Fail("collection values are not supported");
    } else if (IdentStart(c)) {
      v.kind = TDfmValue::vaIdent;
      v.text = ReadIdent(true);
    } else {
      Fail("value expected" + Found());
    }
    return v;
  }

  // 'text'#13#10'more' with '' for an apostrophe; + joins pieces across lines.
  std::string ParseString() {
    // For example, 'It''s'#13'x' gives It's, then the character 13, then x: the doubled apostrophe
    // adds one, the single one closes the piece, and the loop goes straight on to the next piece.
    // Touching pieces need no plus sign.
    std::string s;
    for (;;) {
      if (Peek() == '\'') {
        ++FPos;
        for (;;) {
          // A quoted piece must close on its own line; longer text is split into pieces joined
          // with a plus sign.
          if (AtEnd() || Peek() == '\n') Fail("unterminated string");
          if (Peek() == '\'') {
            if (Peek(1) == '\'') {
              s += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          s += Peek();
          ++FPos;
        }
        continue;
      }
      if (Peek() == '#') {
        ++FPos;
        const size_t start = FPos;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
        if (start == FPos) Fail("character code expected after '#'");
        const long code = std::strtol(std::string(FText.substr(start, FPos - start)).c_str(), nullptr, 10);
        // This also catches absurdly long codes, since strtol returns its largest value on
        // overflow.
        if (code > 255) Fail("character code " + std::to_string(code) + " out of range");
        s += char(code);
        continue;
      }
      // Looking for a plus sign may cross lines. If there is none, position and line both go back,
      // because the caller skips the same blanks again and would count those newlines twice.
      const size_t pos = FPos;
      const int line = FLine;
      SkipBlanks();
      if (Peek() != '+') {
        FPos = pos;
        FLine = line;
        return s;
      }
      ++FPos;
      SkipBlanks();
      if (Peek() != '\'' && Peek() != '#') Fail("string expected after '+'");
    }
  }

  // The sign is handled by hand only for hexadecimal numbers; decimal text is passed on with its
  // sign, which strtold and strtoll understand.
  void ParseNumber(TDfmValue& V) {
    const size_t start = FPos;
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      ++FPos;
    }
    if (Peek() == '$') {
      ++FPos;
      const size_t digits = FPos;
      while (std::isxdigit(static_cast<unsigned char>(Peek()))) ++FPos;
      // Sixteen digits fill 64 bits exactly, so the conversion below cannot overflow.
      if (digits == FPos || FPos - digits > 16) Fail("hexadecimal number expected");
      // The number of digits written decides the width, not the value: $FFFFFFFF has eight digits
      // and becomes -1, while $0FFFFFFFF has nine and stays 4294967295.
      const uint64_t value = std::strtoull(std::string(FText.substr(digits, FPos - digits)).c_str(), nullptr, 16);
      V.kind = TDfmValue::vaInteger;
      // $FFFFFFFF style constants keep their 32-bit meaning.
      V.integer = FPos - digits <= 8 ? int64_t(int32_t(uint32_t(value))) : int64_t(value);
      if (negative) V.integer = -V.integer;
      return;
    }
    const size_t digits = FPos;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    bool real = false;
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      real = true;
      ++FPos;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
         ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
      real = true;
      // Steps over the e and the character after it, a sign or the first digit, both checked
      // above. In 1.5e-3 this passes "e-" and the loop takes the 3.
      FPos += 2;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    }
    if (digits == FPos) Fail("number expected");
    const std::string number(FText.substr(start, FPos - start));
    if (real) {
      V.kind = TDfmValue::vaFloat;
      V.real = std::strtold(number.c_str(), nullptr);
      // An overflow comes back from strtold as infinity and is refused here.
      if (std::isinf(V.real)) Fail("number " + number + " out of range");
      if (Peek() == 's' || Peek() == 'd' || Peek() == 'c') ++FPos;  // single, date, currency marks
    } else {
      // strtoll sets errno only on failure, so a value left from an earlier call would look like
      // an overflow.
      errno = 0;
      V.kind = TDfmValue::vaInteger;
      V.integer = std::strtoll(number.c_str(), nullptr, 10);
      if (errno == ERANGE) Fail("number " + number + " out of range");
    }
    // Refuses run-on text such as 12abc. In "1e" the e has no digits after it, so it is not taken
    // as an exponent and ends up here too.
    if (IdentChar(Peek())) Fail("malformed number" + Found());
  }

  // Starts just after the opening brace and consumes the closing one. Digits pair up into bytes,
  // high half first, and blanks or newlines may stand anywhere, even inside a pair: "4A" gives 4 *
  // 16 + 10 = 74. A high of -1 means no half byte is waiting.
  void ParseBinary(TDfmValue& V) {
    int high = -1;
    for (;;) {
      if (AtEnd()) Fail("'}' expected" + Found());
      const char c = Peek();
      ++FPos;
      if (c == '}') break;
      if (c == '\n') {
        ++FLine;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        Fail(std::string("hexadecimal digit expected in binary data, found '") + c + "'");
      const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
      if (high < 0) {
        high = nibble;
      } else {
        V.bytes.push_back(uint8_t(high << 4 | nibble));
        high = -1;
      }
    }
    if (high >= 0) Fail("odd number of hexadecimal digits in binary data");
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
  int FDepth = 0;
};

// ---------------------------------------------------------------------------
// Applying a description to components

// Collects what DefineProperties offers under one name.
class TDefinedPropertyFinder : public TFiler {
 public:
  explicit TDefinedPropertyFinder(std::string_view Name) : FName(Name) {}
  // Poses as a filer so that DefineProperties lists its names, and keeps the read callback of the
  // one that matches, ignoring case. Nothing is read or written at this point.
  void DefineProperty(const std::string& Name, ReadProc Read, WriteProc, bool) override {
    if (SameText(Name, FName)) readProc = std::move(Read);
  }
  void DefineBinaryProperty(const std::string& Name, StreamProc Read, StreamProc, bool) override {
    if (SameText(Name, FName)) streamProc = std::move(Read);
  }
  ReadProc readProc;
  StreamProc streamProc;

 private:
  std::string_view FName;
};

// A reference to a component that may not exist yet. It keeps a pointer to the property info
// rather than a copy, so that must stay in place until ResolveReferences has run.
struct TFixup {
  TObject* target;
  const TPropInfo* property;
  std::string componentName;
  int line;
};

// Meant for a single Load, as its two lists are never cleared. FLoaded holds the root first, then
// each component ahead of its children, and that is also the order of the Loaded calls.
class TDescriptionLoader {
 public:
  explicit TDescriptionLoader(TComponent* Root) : FRoot(Root) {}

  // The root exists already, so the class name in its description is not used. Any failure before
  // the Loaded calls takes all components out of the loading state and is passed on; the
  // components created so far are not destroyed here.
  void Load(const TDfmObject& Description) {
    Begin(FRoot, Description.line);
    try {
      if (!Description.name.empty()) FRoot->SetName(Description.name);
      ApplyProperties(FRoot, Description.properties);
      for (const TDfmObject& child : Description.children) CreateChild(child, FRoot);
      ResolveReferences();
    } catch (...) {
      for (const TLoading& l : FLoaded) {
        l.Component->SetComponentState(csReading, false);
        l.Component->SetComponentState(csLoading, false);
      }
      throw;
    }
    // The reading flag goes off everywhere before the first Loaded runs, while the loading flag
    // goes off one component at a time, right after its own Loaded.
    for (const TLoading& l : FLoaded) l.Component->SetComponentState(csReading, false);
    CallLoaded();
  }

 private:
  struct TLoading {
    TComponent* Component;
    int Line;  // where its description starts
  };

  // Every component gets Loaded and leaves the loading state, whatever another one's
  // Loaded raised; then the first failure is raised, naming the form and the line.
  void CallLoaded() {
    std::exception_ptr firstError;
    const TLoading* failed = nullptr;
    for (const TLoading& l : FLoaded) {
      try {
        l.Component->Loaded();
      } catch (...) {
        if (!firstError) {
          firstError = std::current_exception();
          // Points into FLoaded, which must not grow while this loop runs.
          failed = &l;
        }
      }
      l.Component->SetComponentState(csLoading, false);
    }
    if (!firstError) return;
    try {
      // Rethrown only to sort it by type: an EReadError goes on unchanged, another Exception gains
      // the line and a name such as Form1.Button1, and anything else passes as it is.
      std::rethrow_exception(firstError);
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      std::string who = FRoot->GetName();
      if (failed->Component != FRoot) who += "." + failed->Component->GetName();
      ErrorAt(failed->Line, "loading " + who + " (" + failed->Component->ClassName() + "): " + e.Message);
    }
  }

  // Must come before the component's name and properties are set, so that its setters can tell
  // loading from normal use.
  void Begin(TComponent* C, int Line) {
    C->SetComponentState(csLoading, true);
    C->SetComponentState(csReading, true);
    FLoaded.push_back({C, Line});
  }

  // Every component is created with the root as owner, however deep it is nested, so names must be
  // unique across the whole form. The class and the name are checked first, so nothing is
  // constructed for a description that fails those checks.
  void CreateChild(const TDfmObject& Description, TComponent* Parent) {
    const TRegisteredClass* registered = FindClass(Description.className);
    if (!registered || !registered->Create)
      ErrorAt(Description.line, "class " + Description.className + " not found");
    if (!Description.name.empty() && FRoot->FindComponent(Description.name))
      ErrorAt(Description.line, "a component named " + Description.name + " already exists");
    TComponent* component = nullptr;
    try {
      component = registered->Create(FRoot);
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      ErrorAt(Description.line, "creating " + Description.className + ": " + e.Message);
    }
    Begin(component, Description.line);
    try {
      component->SetName(Description.name);
    } catch (const Exception& e) {
      ErrorAt(Description.line, e.Message);
    }
    // The parent is set before the properties, so setters already see the component in its place.
    if (component->HasParent()) component->SetParentComponent(Parent);
    ApplyProperties(component, Description.properties);
    for (const TDfmObject& child : Description.children) CreateChild(child, component);
  }

  void ApplyProperties(TObject* Object, const std::vector<TDfmProperty>& Properties) {
    for (const TDfmProperty& p : Properties) {
      try {
        ApplyProperty(Object, p.name, p.value, p.line);
      } catch (const EReadError&) {
        throw;
      } catch (const Exception& e) {
        ErrorAt(p.line, "property " + p.name + ": " + e.Message);
      }
    }
  }

  // Font.Style is resolved by finding Font, fetching the object it holds and calling this again on
  // that object with Style. A property reached by its full name wins over one offered by
  // DefineProperties.
  void ApplyProperty(TObject* Object, std::string_view Path, const TDfmValue& Value, int Line) {
    // Walk the dotted path through nested objects.
    const size_t dot = Path.find('.');
    if (dot != std::string_view::npos) {
      const std::string_view head = Path.substr(0, dot);
      const TPropInfo* nested = Object->ClassType().FindProp(head);
      // A reference to another component is refused as a step in the path, so a description
      // changes only objects that belong to the component it describes.
      if (!nested || nested->Kind != TTypeKind::Class || nested->IsComponentRef() || !nested->Get)
        ErrorAt(Line, "property " + std::string(head) + " of " + Object->ClassName() +
                          " does not hold an object");
      TObject* inner = std::get<TObject*>(nested->Get(Object));
      if (!inner) ErrorAt(Line, "property " + std::string(head) + " is empty");
      ApplyProperty(inner, Path.substr(dot + 1), Value, Line);
      return;
    }
    if (const TPropInfo* p = Object->ClassType().FindProp(Path)) {
      SetProperty(Object, *p, Value, Line);
      return;
    }
    if (auto* persistent = dynamic_cast<TPersistent*>(Object)) {
      TDefinedPropertyFinder finder(Path);
      persistent->DefineProperties(finder);
      if (finder.streamProc) {
        if (Value.kind != TDfmValue::vaBinary) ErrorAt(Line, "binary data expected for " + std::string(Path));
        TMemoryStream stream;
        if (!Value.bytes.empty()) stream.WriteBuffer(Value.bytes.data(), int32_t(Value.bytes.size()));
        // Writing left the position at the end; the callback has to read from the start. Empty
        // binary data gives it an empty stream.
        stream.SetPosition(0);
        finder.streamProc(stream);
        return;
      }
      if (finder.readProc) {
        TReader reader(FRoot, Value);
        finder.readProc(reader);
        return;
      }
    }
    ErrorAt(Line, "property " + std::string(Path) + " does not exist in " + Object->ClassName());
  }

  // Each property kind accepts only fitting value kinds. The casts in the Set calls choose the
  // type the property value carries: int64_t for integers, enumerations and sets alike. The
  // mismatch helper does not return, so the code after it can rely on the kind.
  void SetProperty(TObject* Object, const TPropInfo& p, const TDfmValue& v, int Line) {
    if (!p.Set) ErrorAt(Line, "property " + p.Name + " is read-only");
    auto mismatch = [&]() {
      ErrorAt(Line, "invalid value for property " + p.Name + " (" + v.KindName() + ")");
    };
    switch (p.Kind) {
      case TTypeKind::Integer: {
        if (v.kind == TDfmValue::vaInteger) {
          // Both ends of the range are allowed. A name instead of a number is looked up in the
          // property's own table of identifiers.
          if (v.integer < p.MinInt || v.integer > p.MaxInt)
            ErrorAt(Line, "value " + std::to_string(v.integer) + " out of range for property " + p.Name);
          p.Set(Object, v.integer);
        } else if (v.kind == TDfmValue::vaIdent) {
          int value = 0;
          if (!p.Idents || !IdentToInt(*p.Idents, v.text, value))
            ErrorAt(Line, "invalid value for property " + p.Name + ": " + v.text);
          p.Set(Object, int64_t(value));
        } else {
          mismatch();
        }
        break;
      }
      case TTypeKind::Enumeration: {
        if (v.kind != TDfmValue::vaIdent) mismatch();
        const int ordinal = p.Enum ? p.Enum->Ordinal(v.text) : -1;
        if (ordinal < 0) ErrorAt(Line, "invalid value for property " + p.Name + ": " + v.text);
        p.Set(Object, int64_t(ordinal));
        break;
      }
      case TTypeKind::Set: {
        if (v.kind != TDfmValue::vaSet) mismatch();
        int64_t bits = 0;
        for (const std::string& e : v.elements) {
          const int ordinal = p.Enum ? p.Enum->Ordinal(e) : -1;
          // Each element becomes the bit of its ordinal, so ordinals 0 and 2 give 1 + 4 = 5, and a
          // repeated element changes nothing. The limit of 31 keeps a set within 32 bits.
          if (ordinal < 0 || ordinal > 31)
            ErrorAt(Line, "invalid element " + e + " in property " + p.Name);
          bits |= int64_t(1) << ordinal;
        }
        p.Set(Object, bits);
        break;
      }
      case TTypeKind::Float: {
        if (v.kind != TDfmValue::vaFloat && v.kind != TDfmValue::vaInteger) mismatch();
        const long double value = v.kind == TDfmValue::vaFloat ? v.real : (long double)v.integer;
        // Written as a negated test so that a NaN, which fails every comparison, is refused as
        // well.
        if (!(std::fabs(value) <= p.MaxFloat)) ErrorAt(Line, "value out of range for property " + p.Name);
        p.Set(Object, value);
        break;
      }
      case TTypeKind::String:
        if (v.kind != TDfmValue::vaString) mismatch();
        p.Set(Object, v.text);
        break;
      case TTypeKind::Class:
        // An object the component holds is not replaced, only filled through dotted names. A
        // component reference is cleared at once for nil; any other name waits in FFixups, since
        // its component may come later in the text.
        if (!p.IsComponentRef()) ErrorAt(Line, "property " + p.Name + " holds an object; set its parts");
        if (v.kind != TDfmValue::vaIdent) mismatch();
        if (SameText(v.text, "nil")) p.Set(Object, static_cast<TObject*>(nullptr));
        else FFixups.push_back({Object, &p, v.text, Line});
        break;
      case TTypeKind::Method: {
        if (v.kind != TDfmValue::vaIdent) mismatch();
        // Event handlers are methods of the root, whichever component raises the event.
        std::any method = FRoot->MethodAddress(v.text);
        if (!method.has_value()) ErrorAt(Line, "method " + v.text + " not found in " + FRoot->ClassName());
        p.Set(Object, method);
        // The property is read back to learn whether the event took the method: if it now holds
        // nothing, or something of another type, the signatures do not match.
        TPropValue check = p.Get(Object);
        auto held = std::get_if<std::any>(&check);
        if (!held || held->type() != method.type())
          ErrorAt(Line, "method " + v.text + " does not suit event " + p.Name);
        break;
      }
    }
  }

  // Runs once the whole tree exists, so references may point forwards, backwards or to the root
  // itself. The type is checked before Set, which receives only a plain TObject pointer.
  void ResolveReferences() {
    for (const TFixup& f : FFixups) {
      TComponent* target = SameText(f.componentName, FRoot->GetName()) ? FRoot : FRoot->FindComponent(f.componentName);
      if (!target) ErrorAt(f.line, "component " + f.componentName + " not found for property " + f.property->Name);
      if (!target->ClassType().InheritsFrom(*f.property->PropClass))
        ErrorAt(f.line, f.componentName + " is not a " + f.property->PropClass->Name());
      f.property->Set(f.target, static_cast<TObject*>(target));
    }
  }

  TComponent* FRoot;
  std::vector<TLoading> FLoaded;
  std::vector<TFixup> FFixups;
};

}  // namespace

std::string TDfmValue::KindName() const {
  // Indexed by kind, so the names must stay in the order of the Kind enumeration.
  static const char* const names[] = {"integer", "float", "string", "identifier",
                                      "set", "list", "binary data"};
  return names[kind];
}

// Keeps a pointer to the value, which must outlive the reader.
TReader::TReader(TComponent* Root, const TDfmValue& Value) : FRoot(Root), FCurrent(&Value) {}

void TReader::Error(const std::string& Message) const { ErrorAt(FCurrent->line, Message); }

// Outside a list the single value is handed out once; inside one, each call takes the next item of
// the innermost open list. An integer is let through where a float is expected, so 5 can stand for
// 5.0.
const TDfmValue& TReader::Next(TDfmValue::Kind Expected) {
  const TDfmValue* v;
  if (FLists.empty()) {
    if (FConsumed) Error("no more values");
    FConsumed = true;
    v = FCurrent;
  } else {
    Cursor& c = FLists.back();
    if (c.index >= c.list->items.size()) Error("list ended early");
    v = &c.list->items[c.index++];
  }
  if (v->kind != Expected && !(Expected == TDfmValue::vaFloat && v->kind == TDfmValue::vaInteger)) {
    // Set before the error is raised, so that the message names the line of the offending value
    // and not of the one before it.
    FCurrent = v;
    Error("expected " + TDfmValue{Expected}.KindName() + ", found " + v->KindName());
  }
  FCurrent = v;
  return *v;
}

int64_t TReader::ReadInteger() { return Next(TDfmValue::vaInteger).integer; }
long double TReader::ReadFloat() {
  // May still be an integer, as Next lets one pass, so the kind decides which field to read.
  const TDfmValue& v = Next(TDfmValue::vaFloat);
  return v.kind == TDfmValue::vaInteger ? (long double)v.integer : v.real;
}
std::string TReader::ReadString() { return Next(TDfmValue::vaString).text; }
std::string TReader::ReadIdent() { return Next(TDfmValue::vaIdent).text; }
bool TReader::ReadBoolean() {
  const std::string ident = ReadIdent();
  if (SameText(ident, "True")) return true;
  if (SameText(ident, "False")) return false;
  Error("Boolean expected, found " + ident);
}

// Next has already moved the outer list past this one, so once the inner list is closed, reading
// goes on with the item after it.
void TReader::ReadListBegin() {
  const TDfmValue& list = Next(TDfmValue::vaList);
  FLists.push_back({&list, 0});
}

// Also true when no list is open, so a loop on it ends at once there. For (1 2) it turns true
// after two reads.
bool TReader::EndOfList() const {
  return FLists.empty() || FLists.back().index >= FLists.back().list->items.size();
}

// A list can be closed only when all its items have been read; leftover items are an error, not
// skipped.
void TReader::ReadListEnd() {
  if (!EndOfList()) Error("end of list expected");
  if (!FLists.empty()) FLists.pop_back();
}

// The description stays alive for the whole load, as readers point into its values.
void ReadComponentText(TComponent* Root, std::string_view Text) {
  TDfmParser parser(Text);
  const TDfmObject description = parser.ParseRoot();
  TDescriptionLoader(Root).Load(description);
}

// Returns false when the resource cannot be found or loaded, while a malformed description raises
// an error. The lookup is in the program's own executable.
bool ReadComponentResource(TComponent* Root, const std::string& ResourceName) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, ResourceName.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!info) return false;
  HGLOBAL data = LoadResource(module, info);
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return false;
  // Resource data has no terminating zero, so its size must be passed along. The text is parsed in
  // place, and the memory stays valid while the module is loaded.
  ReadComponentText(Root, std::string_view(bytes, SizeofResource(module, info)));
  return true;
}
