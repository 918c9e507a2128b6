// A state-variable record of brixif together with the conversion of it into the tuple of
// its parameters. PARAMS_TO_TUPLE_FUNCTION is defined per wrapper type in the Ps/Sa headers
// as an inline variable of default visibility: every library that includes such a header
// carries a definition, the dynamic linker makes them one object per process, and the
// first library initialiser to run binds it (its guard keeps later ones from binding again).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include <log4cplus/logger.h>

namespace brix::sv {

template <class T, class... Params>
struct StateVariableWrapper {
  using Record = T;
  using Tuple = std::tuple<Params...>;
  using ToTuple = std::function<Tuple(const StateVariableWrapper&)>;

  // The wrapped record; a wrapper without one is incomplete.
  std::shared_ptr<const T> sv;

  static ToTuple PARAMS_TO_TUPLE_FUNCTION;
};

// Defines a wrapper type's static, bound to its tuple function.
#define BRIX_SV_BIND_PARAMS_TO_TUPLE(Wrapper, function) \
  template <>                                          \
  inline Wrapper::ToTuple Wrapper::PARAMS_TO_TUPLE_FUNCTION = std::bind(&function, std::placeholders::_1);

// Per library that includes this header.
static const log4cplus::Logger STATE_VARIABLE_LOGGER = log4cplus::Logger::getInstance("stateVariableUtil");
static const std::string DESCRIPTION_SUFFIX = "/description";
static const std::string QUALITY_SUFFIX = "/quality";
static const std::string TIMESTAMP_SUFFIX = "/timestamp";

}  // namespace brix::sv
