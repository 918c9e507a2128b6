/*
 * Resolves a file name by trying it as given and then under each search root. The roots are the
 * non-empty entries of PEK_FILE_PATH in order, followed by a non-empty INTROOT unless PathOnly is
 * asked for. An unresolved name comes back unchanged.
 */
#include "pek/Helper.h"

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

#include <boost/filesystem.hpp>

namespace pek {
namespace {

std::vector<std::string> SearchRoots(Helper::Roots which) {
  std::vector<std::string> roots;
  if (const char* list = std::getenv("PEK_FILE_PATH")) {
    std::istringstream in(list);
    // Empty entries, as in "a::b" or a trailing ':', are skipped.
    for (std::string dir; std::getline(in, dir, ':');)
      if (!dir.empty()) roots.push_back(dir);
  }
  if (which == Helper::Roots::PathOnly) return roots;
  // An INTROOT that is set but empty adds no root.
  if (const char* introot = std::getenv("INTROOT"); introot && *introot) roots.emplace_back(introot);
  return roots;
}

bool IsFile(const boost::filesystem::path& path) {
  boost::system::error_code ec;
  // The error_code overloads keep a failed check from throwing; it just counts as "not a file".
  // Directories do not count as files.
  return boost::filesystem::exists(path, ec) && !boost::filesystem::is_directory(path, ec);
}

}  // namespace

std::string Helper::FindFile(const std::string& name, Roots roots) {
  const boost::filesystem::path path(name);
  // An empty name comes back unchanged at once, without a search.
  if (name.empty() || path.is_absolute() || IsFile(path)) return name;
  for (const auto& root : SearchRoots(roots)) {
    const auto candidate = boost::filesystem::path(root) / path;
    if (IsFile(candidate)) return candidate.string();
  }
  return name;
}

}  // namespace pek
