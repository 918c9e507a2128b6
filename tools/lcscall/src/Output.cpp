/*
 * Writes the element count in braces, then at most kShown elements separated by commas, and ",
 * ..." when some were left out.
 */
#include "Output.h"

#include <sstream>

namespace brix::lcscall {

namespace {
constexpr std::size_t kShown = 11;
}

std::string formatSetpoints(const orv::dax::shared_vector<const double>& values) {
  std::ostringstream text;
  text << "{" << values.size() << "}[";
  for (std::size_t i = 0; i < values.size() && i < kShown; ++i) text << (i ? ", " : "") << values[i];
  if (values.size() > kShown) text << ", ...";
  text << "]";
  return text.str();
}

}  // namespace brix::lcscall
