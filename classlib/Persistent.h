// Objects that can be copied with Assign and stored in form descriptions.
#pragma once

#include <functional>
#include <string>

#include "Object.h"

class TReader;
class TWriter;
class TStream;
class TPersistent;

// What DefineProperties sees: a component's own stored values beside its published
// properties (lists, binary blocks).
class TFiler {
 public:
  using ReadProc = std::function<void(TReader&)>;
  using WriteProc = std::function<void(TWriter&)>;
  using StreamProc = std::function<void(TStream&)>;

  virtual ~TFiler() = default;
  virtual void DefineProperty(const std::string& Name, ReadProc Read, WriteProc Write,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, StreamProc Read,
                                    StreamProc Write, bool HasData) = 0;
};

class TPersistent : public TObject {
  DECLARE_CLASS(TPersistent, TObject)

  // Copies source into this object. The base asks source->AssignTo(this), which fails
  // with EConvertError "Cannot assign a S to a D".
  virtual void Assign(TPersistent* Source);

  // The object that owns this one, for GetNamePath ("Bevel" of "ZelPanel1").
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual std::string GetNamePath();

  virtual void DefineProperties(TFiler& /*filer*/) {}

 protected:
  virtual void AssignTo(TPersistent* Dest);

 private:
  [[noreturn]] void AssignError(TPersistent* Source);
};
