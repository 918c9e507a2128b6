// The exception bridge of Python services in an embedded interpreter: what leaves a command
// for each kind of Python failure, without a network.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include <pybind11/embed.h>

#include "dax/bindings/rr/ExceptionBridge.h"

namespace py = pybind11;
using orv::dax::bindings::DaxPythonExceptionObject;
using orv::dax::bindings::DaxPythonExceptionObjectOf;
using orv::dax::bindings::DaxPythonExceptionObjectPtr;

namespace {

// Stands for a factory whose object does not throw.
class Silent : public DaxPythonExceptionObject {
 public:
  // raise returns without throwing, so the bridge falls back to its generic "unknown error"
  // DaxException.
  void raise() const override {}
};

}  // namespace

// The embedded module is registered before the interpreter starts, which lets the Python code
// below import bridge_test.
PYBIND11_EMBEDDED_MODULE(bridge_test, m) {
  // Registers the pointer type so that factories can hand it back to Python.
  py::class_<DaxPythonExceptionObjectPtr>(m, "Ptr");
  m.def("silent", [] { return DaxPythonExceptionObjectPtr(std::make_unique<Silent>()); });
  // The factory gets the exception's args as a list and uses only the first one as the message, so
  // Timeout('late', 2) yields "late".
  m.def("timeout", [](const py::list& args) {
    return DaxPythonExceptionObjectPtr(
        std::make_unique<DaxPythonExceptionObjectOf<orv::dax::TimeoutException>>(py::str(args[0])));
  });
}

namespace {

class ExceptionBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static py::scoped_interpreter* interpreter = new py::scoped_interpreter();  // lives to the end
    (void)interpreter;
    // Each class gives the bridge a _cpp_exception_factory. Held also keeps its result in a list,
    // and WrongType returns an int instead of a pointer.
    py::exec(R"(
import bridge_test
class Timeout(Exception):
    _cpp_exception_factory = staticmethod(bridge_test.timeout)
class Silent(Exception):
    _cpp_exception_factory = staticmethod(lambda args: bridge_test.silent())
class Failing(Exception):
    @staticmethod
    def _cpp_exception_factory(args):
        raise KeyError("no factory today")
held = []
class Held(Exception):
    @staticmethod
    def _cpp_exception_factory(args):
        held.append(bridge_test.silent())
        return held[-1]
class WrongType(Exception):
    _cpp_exception_factory = staticmethod(lambda args: 7)
)");
  }

  using Outcome = std::pair<std::string, std::string>;

  // What throwNativeFor makes of `statement`'s exception: (class, text).
  static Outcome bridged(const char* statement) {
    // Ends as "none" when the statement does not raise, or when throwNativeFor returns without
    // throwing.
    try {
      py::exec(statement);
    } catch (const py::error_already_set& e) {
      try {
        // Catch clauses go from the most derived type to the most general, so each outcome names
        // the most specific type the thrown exception matches.
        orv::dax::bindings::throwNativeFor(e);
      } catch (const orv::dax::TimeoutException& native) {
        return {"TimeoutException", native.what()};
      } catch (const orv::dax::DaxException& native) {
        return {"DaxException", native.what()};
      } catch (const std::exception& native) {
        return {"std::exception", native.what()};
      }
    }
    return {"none", ""};
  }
};

TEST_F(ExceptionBridge, EachFailureLeavesAsOneNativeException) {
  // Exceptions with no factory come out as DaxException with "<class>: <message>", or just the
  // class name when the message is empty.
  EXPECT_EQ(bridged("raise ValueError('bad')"), Outcome("DaxException", "ValueError: bad"));
  EXPECT_EQ(bridged("raise KeyError()"), Outcome("DaxException", "KeyError"));
  EXPECT_EQ(bridged("raise Timeout('late', 2)"), Outcome("TimeoutException", "late"));
  EXPECT_EQ(bridged("raise Silent()"),
            Outcome("DaxException", "Python implementation exception handler - unknown error"));
  // A factory that raises itself is reported as its own failure rather than as the original
  // exception.
  EXPECT_EQ(bridged("raise Failing()"), Outcome("DaxException", "KeyError: 'no factory today'"));
}

TEST_F(ExceptionBridge, AFactoryResultThatIsHeldElsewhereOrOfAnotherTypeIsRefused) {
  EXPECT_EQ(bridged("raise Held()").first, "std::exception");  // pybind11's cast error
  EXPECT_EQ(bridged("raise WrongType()").first, "std::exception");
}

}  // namespace
