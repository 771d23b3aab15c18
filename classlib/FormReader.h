// Reading stored form descriptions: the text form of
//   object Name: TClass
//     Prop = value
//     Nested.Prop = value
//     object Child: TOtherClass ... end
//   end
// into a root component and the components it owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Component.h"

class TStream;

// One value of a description, as written.
struct TDfmValue {
  enum Kind { vaInteger, vaFloat, vaString, vaIdent, vaSet, vaList, vaBinary };
  Kind kind = vaInteger;
  int line = 0;
  int64_t integer = 0;
  long double real = 0;
  std::string text;                     // strings and identifiers
  std::vector<std::string> elements;    // sets
  std::vector<TDfmValue> items;         // lists
  std::vector<uint8_t> bytes;           // binary blocks
  std::string KindName() const;
};

// What the reader offers to a component's DefineProperties read procedures: the
// value stored under the defined name, read in order.
class TReader {
 public:
  TReader(TComponent* Root, const TDfmValue& Value);

  TComponent* GetRoot() const { return FRoot; }
  const TDfmValue& Value() const { return *FCurrent; }

  int64_t ReadInteger();
  long double ReadFloat();
  std::string ReadString();
  std::string ReadIdent();
  bool ReadBoolean();
  void ReadListBegin();
  bool EndOfList() const;
  void ReadListEnd();

  // A failure naming the line of the value being read.
  [[noreturn]] void Error(const std::string& Message) const;

 private:
  const TDfmValue& Next(TDfmValue::Kind Expected);

  struct Cursor {
    const TDfmValue* list;
    size_t index;
  };
  TComponent* FRoot;
  const TDfmValue* FCurrent;
  std::vector<Cursor> FLists;
  bool FConsumed = false;
};

// Reads a description into root: the root's own properties, then each nested object
// created by its registered class with root as owner, in file order (which makes the
// component indices), properties set while csLoading and csReading are on, component
// references resolved by name once all exist, then Loaded for each in creation order,
// root first. A malformed description raises EReadError naming the line.
void ReadComponentText(TComponent* Root, std::string_view Text);

// The same from the program's RCDATA resource of that name; false when it is missing.
bool ReadComponentResource(TComponent* Root, const std::string& ResourceName);
