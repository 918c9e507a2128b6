// The application framework's error: the message, the framework operation that raised it
// ("AddParam", "GetParam", ...) and the source location. what() is the message alone.
#pragma once

#include <exception>
#include <string>

namespace pek {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::string operation = {}, std::string location = {});

  const char* what() const noexcept override;
  const std::string& Operation() const noexcept;
  const std::string& Location() const noexcept;

 private:
  std::string message_;
  std::string operation_;
  std::string location_;
};

}  // namespace pek
