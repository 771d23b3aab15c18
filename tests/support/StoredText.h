// Stored form descriptions written back from the property tables, for round trips:
// what a form reads, written again, must read into the same values.
#pragma once

#include <cstdint>
#include <string>

#include "classlib/Component.h"
#include "classlib/Graphic.h"
#include "classlib/Properties.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"

namespace testsupport {

// Collects the binary properties a component defines, in hexadecimal.
class THexWriter : public TFiler {
 public:
  explicit THexWriter(std::string& Out) : FOut(Out) {}
  void DefineProperty(const std::string&, ReadProc, WriteProc, bool) override {}
  void DefineBinaryProperty(const std::string& Name, StreamProc, StreamProc Write, bool HasData) override {
    if (!HasData) return;
    TOwned<TMemoryStream> s(NewObject<TMemoryStream>());
    Write(*s);
    static const char digits[] = "0123456789ABCDEF";
    FOut += Name + " = {";
    const auto* p = static_cast<const uint8_t*>(s->GetMemory());
    for (int64_t i = 0; i < s->GetSize(); ++i) {
      if (i % 32 == 0) FOut += "\n  ";
      FOut += digits[p[i] >> 4];
      FOut += digits[p[i] & 15];
    }
    FOut += "}\n";
  }

 private:
  std::string& FOut;
};

// Writes the published properties of Object as description lines, then its binary
// properties; pictures of graphic properties and events are left out.
inline void WriteProps(TObject* Object, const std::string& Prefix, std::string& Out) {
  for (const TPropInfo* p : Object->ClassType().AllProps()) {
    if (!p->Set || p->Kind == TTypeKind::Method || p->Kind == TTypeKind::Float) continue;
    // The class library numbers tab orders among all windowed siblings as they come.
    if (p->Name == "TabOrder") continue;
    const TPropValue v = p->Get(Object);
    const std::string name = Prefix + p->Name;
    switch (p->Kind) {
      case TTypeKind::Integer: Out += name + " = " + std::to_string(std::get<int64_t>(v)) + "\n"; break;
      case TTypeKind::Enumeration: Out += name + " = " + p->Enum->Values[size_t(std::get<int64_t>(v))] + "\n"; break;
      case TTypeKind::Set: {
        std::string items;
        for (size_t i = 0; i < p->Enum->Values.size(); ++i)
          if (std::get<int64_t>(v) & (int64_t(1) << i)) items += (items.empty() ? "" : ", ") + p->Enum->Values[i];
        Out += name + " = [" + items + "]\n";
        break;
      }
      case TTypeKind::String:
        Out += name + " = '" + StringReplace(std::get<std::string>(v), "'", "''", rfReplaceAll) + "'\n";
        break;
      case TTypeKind::Class: {
        TObject* o = std::get<TObject*>(v);
        if (p->IsComponentRef()) {
          if (o) Out += name + " = " + static_cast<TComponent*>(o)->GetName() + "\n";
        } else if (o && !dynamic_cast<TGraphic*>(o)) {
          WriteProps(o, name + ".", Out);
        }
        break;
      }
      default: break;
    }
  }
  if (auto* component = dynamic_cast<TComponent*>(Object)) {
    THexWriter writer(Out);
    component->DefineProperties(writer);
  }
}

inline std::string Describe(TComponent* Root) {
  std::string text = "object " + Root->GetName() + ": " + Root->ClassName() + "\n";
  for (int i = 0; i < Root->GetComponentCount(); ++i) {
    TComponent* c = Root->GetComponents(i);
    text += "object " + c->GetName() + ": " + c->ClassName() + "\n";
    WriteProps(c, "", text);
    text += "end\n";
  }
  return text + "end\n";
}

}  // namespace testsupport
