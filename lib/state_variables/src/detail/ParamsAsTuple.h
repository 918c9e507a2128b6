// The common shape of every tuple function: refuse an incomplete wrapper before reading,
// then call the record's getters in field order.
#pragma once

#include <stdexcept>

namespace brix::sv::detail {

template <class Wrapper, class... Getters>
typename Wrapper::Tuple ParamsAsTuple(const Wrapper& wrapper, const char* incomplete, Getters... getters) {
  if (!wrapper.sv) throw std::runtime_error(incomplete);
  const auto& record = *wrapper.sv;
  return typename Wrapper::Tuple{(record.*getters)()...};  // braces: getters run in order
}

}  // namespace brix::sv::detail
