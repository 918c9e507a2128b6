// Test helper: sets (or, with nullopt, removes) one environment variable for the life of
// the object and puts the former state back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pek::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) setenv(name_, value->c_str(), 1);
    else unsetenv(name_);
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace pek::testing
