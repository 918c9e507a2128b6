// Exception family of the middleware. Raise through throw_exception so that a stored
// exception (boost::future) is rethrown with its own class.
#pragma once

#include <stdexcept>
#include <string>

#include <boost/throw_exception.hpp>

namespace orv {
namespace dax {

class DaxException : public std::runtime_error {
 public:
  explicit DaxException(const std::string& what) : std::runtime_error(what) {}
};

class TimeoutException : public DaxException {
 public:
  using DaxException::DaxException;
};

class IllegalStateException : public DaxException {
 public:
  using DaxException::DaxException;
};

class HashMismatchException : public DaxException {
 public:
  using DaxException::DaxException;
};

class DataEntityNullException : public DaxException {
 public:
  using DaxException::DaxException;
};

class UnhandledRemoteException : public DaxException {
 public:
  using DaxException::DaxException;
};

template <class X>
[[noreturn]] void throw_exception(const X& e) {
  boost::throw_exception(e, BOOST_CURRENT_LOCATION);
}

}  // namespace dax
}  // namespace orv
