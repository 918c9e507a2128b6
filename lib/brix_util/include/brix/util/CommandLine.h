// Options that an application reads from its argument vector before its own parser runs
// on the same vector. Options they do not know are tolerated. Meant for the start of a
// program, before other threads run.
#pragma once

#include <optional>
#include <string>

namespace wub::app {
class DataContext;
}

namespace brix::util::opcua {

// The value of "-s"/"--opcuaserver" with every blank removed and a '/' appended unless it
// ends in one; empty when the option is absent, has an empty value, or the arguments do
// not parse. The option's own argument tokens are overwritten with blanks (same lengths;
// argc is not changed). Throws std::runtime_error when the option is given more than once.
std::optional<std::string> ParseOpcuaServerUrl(int& argc, char** argv);

// Writes the option's help line to standard output.
void PrintParseOpcuaHelp();

}  // namespace brix::util::opcua

namespace brix::util::logger {

// Sets the process-wide log threshold from the first "-l"/"--log-level" (ERROR, WARN, INFO,
// DEBUG, TRACE): that level and the ones above stay enabled. Without the option, with a
// level it does not know, or when the arguments do not parse, nothing changes. argv and
// the data context are not touched.
void ParseLogOption(int argc, char** argv, wub::app::DataContext& context);

}  // namespace brix::util::logger
