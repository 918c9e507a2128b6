/*
 * Holds an error's message, the name of the operation that raised it and its source location, each
 * moved in once. what() returns the message only.
 */
#include "pek/Exception.h"

#include <utility>

namespace pek {

Exception::Exception(std::string message, std::string operation, std::string location)
    : message_(std::move(message)), operation_(std::move(operation)), location_(std::move(location)) {}

const char* Exception::what() const noexcept { return message_.c_str(); }
const std::string& Exception::Operation() const noexcept { return operation_; }
const std::string& Exception::Location() const noexcept { return location_; }

}  // namespace pek
