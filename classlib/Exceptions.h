// The class library's exceptions: one root holding the message, and the standard
// descendants that the program raises or catches.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : Message(std::move(Message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  // The class name shown by the standard exception box and used by handlers.
  virtual const char* ClassName() const { return "Exception"; }

  std::string Message;
};

// Declares a descendant of Parent named Name with Parent's constructor.
#define DECLARE_EXCEPTION(Name, Parent)                               \
  class Name : public Parent {                                        \
   public:                                                            \
    using Parent::Parent;                                             \
    const char* ClassName() const override { return #Name; }          \
  }

DECLARE_EXCEPTION(EConvertError, Exception);
DECLARE_EXCEPTION(EOutOfMemory, Exception);
DECLARE_EXCEPTION(EOutOfResources, Exception);
DECLARE_EXCEPTION(EInOutError, Exception);
DECLARE_EXCEPTION(EStreamError, Exception);
DECLARE_EXCEPTION(EReadError, EStreamError);
DECLARE_EXCEPTION(EWriteError, EStreamError);
DECLARE_EXCEPTION(EFOpenError, EStreamError);
DECLARE_EXCEPTION(EFCreateError, EStreamError);
DECLARE_EXCEPTION(EListError, Exception);
DECLARE_EXCEPTION(EStringListError, Exception);
DECLARE_EXCEPTION(EAbstractError, Exception);
DECLARE_EXCEPTION(EInvalidCast, Exception);
DECLARE_EXCEPTION(EInvalidPointer, Exception);
DECLARE_EXCEPTION(EInvalidOperation, Exception);
DECLARE_EXCEPTION(EComponentError, Exception);
DECLARE_EXCEPTION(EPropertyError, Exception);
DECLARE_EXCEPTION(EClassNotFound, EReadError);
DECLARE_EXCEPTION(EResNotFound, Exception);
DECLARE_EXCEPTION(EInvalidGraphic, Exception);
DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
DECLARE_EXCEPTION(EThread, Exception);
DECLARE_EXCEPTION(EDivByZero, Exception);
DECLARE_EXCEPTION(EIntOverflow, Exception);
DECLARE_EXCEPTION(ERegistryException, Exception);

// Silent: the message loop swallows it without a box.
DECLARE_EXCEPTION(EAbort, Exception);
[[noreturn]] void Abort();
