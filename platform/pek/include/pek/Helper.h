// File look-up of the application framework.
#pragma once

#include <string>

namespace pek {

class Helper {
 public:
  enum class Roots { PathAndIntroot, PathOnly };

  // Resolves `name` to a path to open. An absolute name, or one that exists relative to the
  // working directory, comes back unchanged; otherwise the first existing `<root>/<name>` is
  // returned, the roots being the directories of the colon-separated PEK_FILE_PATH and then
  // (unless `roots` is PathOnly) INTROOT. A name found nowhere comes back unchanged, so that
  // opening it reports the caller's own error. Reads the environment at every call; never
  // throws for a missing file.
  static std::string FindFile(const std::string& name, Roots roots = Roots::PathAndIntroot);
};

}  // namespace pek
