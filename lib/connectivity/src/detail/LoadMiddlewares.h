// The application framework's middleware loading, compiled into each user (not exported).
#pragma once

#include <string>
#include <vector>

#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"

namespace pek::qap {

// Loads each middleware word in order with an empty property map and registers it under
// the same name.
__attribute__((visibility("hidden"))) inline void LoadMiddlewares(const std::vector<std::string>& names) {
  for (const auto& name : names) orv::dax::QapFactory::getInstance().registerDax(name, orv::dax::loadDax(name, {}));
}

}  // namespace pek::qap
