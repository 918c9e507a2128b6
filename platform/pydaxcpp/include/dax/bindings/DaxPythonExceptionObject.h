// A native exception waiting to be thrown, made in Python by an exception class's
// `_cpp_exception_factory(args)` so that a Python service can fail with a middleware
// exception of its choice (dax/bindings/rr/ExceptionBridge.h throws it).
//
// Ownership: the pointer type owns its object alone and is only moved; it holds no Python
// object, so it may travel and die on any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "dax/DaxException.h"

namespace orv {
namespace dax {
namespace bindings {

class DaxPythonExceptionObject {
 public:
  // Throws the native exception this object stands for.
  virtual void raise() const = 0;
  virtual ~DaxPythonExceptionObject() = default;
};

// Throws E(message) through the family's throw_exception, so futures keep the class.
template <class E>
class DaxPythonExceptionObjectOf : public DaxPythonExceptionObject {
 public:
  explicit DaxPythonExceptionObjectOf(std::string message) : m_message(std::move(message)) {}
  void raise() const override { orv::dax::throw_exception(E(m_message)); }

 private:
  std::string m_message;
};

class DaxPythonExceptionObjectPtr {
 public:
  DaxPythonExceptionObjectPtr() = default;
  explicit DaxPythonExceptionObjectPtr(std::unique_ptr<DaxPythonExceptionObject> object)
      : m_object(std::move(object)) {}
  DaxPythonExceptionObjectPtr(DaxPythonExceptionObjectPtr&&) noexcept = default;
  DaxPythonExceptionObjectPtr& operator=(DaxPythonExceptionObjectPtr&&) noexcept = default;

  DaxPythonExceptionObject* get() const { return m_object.get(); }
  std::unique_ptr<DaxPythonExceptionObject> release() { return std::move(m_object); }

 private:
  std::unique_ptr<DaxPythonExceptionObject> m_object;
};

}  // namespace bindings
}  // namespace dax
}  // namespace orv
