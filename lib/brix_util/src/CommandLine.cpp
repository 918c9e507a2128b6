#include "brix/util/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <boost/program_options.hpp>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

namespace po = boost::program_options;

namespace brix::util {
namespace {

// Parses with `option` as the only known option; other options are left for the
// application. Empty when the arguments do not parse.
std::optional<po::parsed_options> ParseWithOnly(int argc, char** argv, const char* option, const char* description) {
  po::options_description options("Options");
  options.add_options()(option, po::value<std::string>(), description);
  try {
    return po::command_line_parser(argc, argv).options(options).allow_unregistered().run();
  } catch (const po::error&) {
    return std::nullopt;
  }
}

// Indices into argv of each parsed option's tokens. The parser keeps every token in order,
// so walking argv alongside the options finds each option's own tokens, whatever other
// arguments hold the same text.
std::vector<std::vector<int>> TokenPositions(int argc, char** argv, const po::parsed_options& parsed) {
  std::vector<std::vector<int>> positions;
  int next = 1;
  for (const auto& option : parsed.options) {
    positions.emplace_back();
    for (const auto& token : option.original_tokens) {
      int i = next;
      while (i < argc && token != argv[i]) ++i;
      if (i == argc) break;  // not found: blank nothing rather than a wrong argument
      positions.back().push_back(i);
      next = i + 1;
    }
  }
  return positions;
}

}  // namespace

namespace opcua {

std::optional<std::string> ParseOpcuaServerUrl(int& argc, char** argv) {
  const auto parsed = ParseWithOnly(argc, argv, "opcuaserver,s", "OPCUA server URL");
  if (!parsed) return std::nullopt;
  const auto& options = parsed->options;
  const auto isServer = [](const po::option& o) { return o.string_key == "opcuaserver"; };
  const auto found = std::find_if(options.begin(), options.end(), isServer);
  if (found == options.end()) return std::nullopt;
  if (std::count_if(options.begin(), options.end(), isServer) > 1)
    throw std::runtime_error("option '--opcuaserver' cannot be specified more then once");

  std::string url = found->value.empty() ? std::string() : found->value.front();
  url.erase(std::remove(url.begin(), url.end(), ' '), url.end());
  if (url.empty()) return std::nullopt;  // an empty address is no address
  if (url.back() != '/') url.push_back('/');

  const auto positions = TokenPositions(argc, argv, *parsed);
  for (const int i : positions[static_cast<std::size_t>(found - options.begin())])
    std::memset(argv[i], ' ', std::strlen(argv[i]));
  return url;
}

void PrintParseOpcuaHelp() { std::cout << "  -s [ --opcuaserver ] arg   OPCUA server URL\n"; }

}  // namespace opcua

namespace logger {

void ParseLogOption(int argc, char** argv, wub::app::DataContext&) {
  const auto parsed = ParseWithOnly(argc, argv, "log-level,l", "Log level: ERROR, WARN, INFO, DEBUG, TRACE");
  if (!parsed) return;
  for (const auto& option : parsed->options) {
    if (option.string_key != "log-level") continue;
    if (option.value.empty()) return;
    const log4cplus::LogLevel level = log4cplus::getLogLevelManager().fromString(option.value.front());
    if (level == log4cplus::NOT_SET_LOG_LEVEL) return;  // unknown text: keep the threshold
    log4cplus::Logger::getDefaultHierarchy().disable(level - 10000);
    return;
  }
}

}  // namespace logger
}  // namespace brix::util
