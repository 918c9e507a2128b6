// The middleware's exception family.
#pragma once

#include <stdexcept>
#include <string>

#include <boost/throw_exception.hpp>

namespace orv {
namespace dax {

// Any middleware failure without a more specific class.
class DaxException : public std::runtime_error {
 public:
  explicit DaxException(const std::string& message) : std::runtime_error(message) {}
  explicit DaxException(const char* message) : std::runtime_error(message) {}
};

class TimeoutException : public DaxException {
 public:
  using DaxException::DaxException;
};

// Wrong state of the entity, or a sample of another binding's class.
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

// Raises as boost::wrapexcept<X>, so a Boost future that stores it rethrows the same class.
template <class X>
[[noreturn]] void throw_exception(const X& e, const boost::source_location& location = BOOST_CURRENT_LOCATION) {
  boost::throw_exception(e, location);
}

}  // namespace dax
}  // namespace orv
