// Python objects held by native objects, and calls into Python from native threads.
//
// PythonObject: a shared, copyable owner of one Python reference. Construct it with the GIL
// held; copy and destroy it on any thread without the GIL: the last owner drops the reference
// with the GIL taken (or directly when this thread holds it), and leaks it once Python is
// stopping (PythonAlive.h). Read it (get()) only with the GIL held.
//
// withPython(fn): runs fn on the calling thread with the GIL held (taken if needed), unless
// Python is stopping: then fn is not run and the result is false. A Python exception raised in
// fn leaves as PythonError, a plain std::exception whose text is "Type: message" (the type's
// __name__ and str() of the exception, no traceback, no source path) and which holds no Python
// object, so middlewares may copy, log or send it on any thread without the GIL.
//
// PythonCallback: a callable (from Python) called through withPython with converted
// arguments; the result is dropped.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include "dax/bindings/Gil.h"
#include "dax/bindings/PythonAlive.h"

namespace orv::dax::bindings {

class PythonError : public std::exception {
 public:
  explicit PythonError(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

// "Type: message", or "Type" when the message is empty. GIL held.
inline std::string pythonErrorText(const pybind11::handle& type, const pybind11::handle& value) {
  std::string name = "Unknown";
  std::string message;
  try {
    name = pybind11::str(type.attr("__name__"));
    if (value) message = pybind11::str(value);
  } catch (const pybind11::error_already_set&) {
    // an unprintable exception keeps what could be read
  }
  return message.empty() ? name : name + ": " + message;
}

inline std::string pythonErrorText(const pybind11::error_already_set& error) {
  return pythonErrorText(error.type(), error.value());
}

// One line on stderr, "<where>: <text>", for errors the binding must report itself (no
// middleware does it for it), in the form of the queue's own reports of its listeners'
// errors, which sit beside it on stderr; one write keeps concurrent lines whole.
inline void reportPythonError(const char* where, const std::string& text) {
  const std::string line = std::string(where) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// TypeError "<what> must be callable" for None and objects that cannot be called. GIL held.
inline void requireCallable(const pybind11::object& object, const char* what) {
  if (object.is_none() || PyCallable_Check(object.ptr()) == 0)
    throw pybind11::type_error(std::string(what) + " must be callable");
}

template <class F>
bool withPython(F&& fn) {
  PythonEntry entry;
  if (!entry) return false;
  pybind11::gil_scoped_acquire gil;
  try {
    std::forward<F>(fn)();
  } catch (const pybind11::error_already_set& error) {
    throw PythonError(pythonErrorText(error));
  }
  return true;
}

class PythonObject {
 public:
  PythonObject() = default;
  explicit PythonObject(pybind11::object object) : m_holder(std::make_shared<Holder>(std::move(object))) {
    pythonLife();  // resolved here, with the GIL, for the threads that use it later
  }

  const pybind11::object& get() const { return m_holder->object; }
  explicit operator bool() const { return m_holder && m_holder->object; }

 private:
  struct Holder {
    explicit Holder(pybind11::object o) : object(std::move(o)) {}
    ~Holder() {
      if (!object) return;
      if (holdsGil()) {
        object = pybind11::object();
        return;
      }
      if (!withPython([this] { object = pybind11::object(); })) object.release();  // leaked at exit
    }
    pybind11::object object;
  };

  std::shared_ptr<Holder> m_holder;
};

class PythonCallback {
 public:
  PythonCallback() = default;
  explicit PythonCallback(pybind11::object callable) : m_callable(std::move(callable)) {}

  // Converts the arguments and calls; false when Python is stopping (nothing called).
  template <class... Args>
  bool operator()(Args&&... args) const {
    return withPython([&] { m_callable.get()(std::forward<Args>(args)...); });
  }

  const PythonObject& object() const { return m_callable; }

 private:
  PythonObject m_callable;
};

}  // namespace orv::dax::bindings
