// The application library's configuration: the framework's configuration of one named
// application.
#pragma once

#include <string>

#include "pek/Config.h"

namespace wub::app {

class Config : public pek::Config {
 public:
  explicit Config(const std::string& name);
  ~Config() override;

  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

}  // namespace wub::app
