// The message of the exception of class E that f raises, or "no exception".
#pragma once

#include <string>

namespace testsupport {

template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message;
  }
  return "no exception";
}

}  // namespace testsupport
