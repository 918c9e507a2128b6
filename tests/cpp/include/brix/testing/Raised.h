// The text of the exception an action raises, for exact comparisons.
#pragma once

#include <exception>
#include <string>

namespace brix::testing {

// e.what() of the E that `action` raised; "other exception: <text>" for another
// std::exception, "nothing raised" when it returned.
template <class E = std::exception, class F>
std::string raised(F&& action) {
  try {
    try {
      action();
    } catch (const E& e) {
      return e.what();
    }
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "nothing raised";
}

}  // namespace brix::testing
