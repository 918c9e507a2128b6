// Errors of the configuration library.
#pragma once

#include <stdexcept>

namespace orv::setra {

class QapConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A node of the wrong kind for the operation (a map asked for an element, ...).
class QapConfigTypeError : public QapConfigError {
 public:
  using QapConfigError::QapConfigError;
};

// A value that cannot be stored into, or read from, a node as the type asked for.
class QapConfigValueError : public QapConfigError {
 public:
  using QapConfigError::QapConfigError;
};

// A member or element that the node does not have.
class QapConfigNotFoundError : public QapConfigError {
 public:
  using QapConfigError::QapConfigError;
};

}  // namespace orv::setra
