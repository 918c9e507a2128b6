// Types served by the fake back-end and plug-in of the loader tests.
#pragma once

#include <string>

namespace fake {

class Thing {
 public:
  virtual ~Thing() = default;
  virtual std::string what() const = 0;
};

// Made by the client export; remembers what the factory received.
class Client {
 public:
  virtual ~Client() = default;
  virtual std::string uri() const = 0;
  virtual std::string property(const std::string& key) const = 0;
  virtual std::string word() const = 0;
};

}  // namespace fake
