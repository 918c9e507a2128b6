// The stub publisher's configuration: every "cfg/" key it reads, registered with its default.
#pragma once

#include "wub/app/Config.h"

namespace toskstub {

class Config : public wub::app::Config {
 public:
  Config();
  ~Config() override;
};

}  // namespace toskstub
