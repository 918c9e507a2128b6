/*
 * Keeps the framework's configuration as one QapConfigDocument and reaches into it with
 * slash-separated keys. AddParam builds a one-branch map for a key, merges it and checks the
 * document. GetParam and SetParam walk that document through Leaf, where a component may carry a
 * sequence index. LoadConfig merges a YAML file found through Helper::FindFile. ParseOptions
 * stores the command-line values under their keys, and ApplyCmdLineOptions later writes them with
 * SetParam, so the keys must already exist by then. Errors go through Fail, which logs them and
 * throws pek::Exception with the operation name and source location.
 */
#include "pek/Config.h"

#include <boost/core/demangle.hpp>
#include <boost/program_options.hpp>
#include <regex>
#include <typeinfo>

#include "pek/Exception.h"
#include "pek/Helper.h"
#include "pek/Logger.h"
#include "setra/QapConfigDocument.h"
#include "setra/QapConfigError.h"

namespace pek {
namespace {

using orv::setra::NodeKind;
using orv::setra::QapConfigNode;

// Expands to "file:line" at the point of use, so each Fail names the line that raised it.
#define PEK_LOCATION (std::string(__FILE__) + ":" + std::to_string(__LINE__))

template <class T>
std::string TypeName() {
  return boost::core::demangle(typeid(T).name());
}

// Empty components are kept: "cfg//x" has three.
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  // One part per slash. For example, "cfg/log_level" gives {"cfg", "log_level"}, while a key with
  // no slash, or an empty key, gives a single part that callers reject.
  for (auto slash = key.find('/'); slash != std::string::npos; slash = key.find('/', start)) {
    parts.push_back(key.substr(start, slash - start));
    start = slash + 1;
  }
  parts.push_back(key.substr(start));
  return parts;
}

// Logs at ERROR and then throws. Being noreturn, it lets GetParam end in a catch without a return.
[[noreturn]] void Fail(const std::string& text, const char* operation, const std::string& location) {
  LOG4CPLUS_ERROR(GetLogger(), text);
  throw Exception(text, operation, location);
}

// A plain overload for strings. It wins over the template for std::string and assigns without
// AssignValue or PostAssign.
void Store(QapConfigNode& leaf, const std::string& value) { leaf.Assign(value); }

template <class T>
void Store(QapConfigNode& leaf, const T& value) {
  try {
    leaf.AssignValue(value);
  } catch (const std::exception& e) {
    throw orv::setra::QapConfigValueError("Could not assign value of type " + TypeName<T>() + " to node " +
                                          leaf.GetName() + ", reason: " + e.what());
  }
  // Runs only after a successful AssignValue.
  leaf.PostAssign();
}

}  // namespace

Config::~Config() { PEK_TRACE(GetLogger()); }

std::pair<std::string, int> Config::SplitVectorStr(const std::string& component) {
  // The index is limited to 9 digits, so stoi cannot overflow an int. For example, "name[3]" gives
  // ("name", 3) and "name[]" gives ("name[]", -1).
  static const std::regex indexed(R"(^(.*)\[([0-9]{1,9})\]$)");
  std::smatch match;
  if (std::regex_match(component, match, indexed)) return {match[1].str(), std::stoi(match[2].str())};
  return {component, -1};
}

void Config::MergeConfig(const orv::setra::QapConfigDocument& other) {
  // The document is created on first use, so AddParam and LoadConfig work on an empty Config.
  if (!m_document) m_document = std::make_unique<orv::setra::QapConfigDocument>();
  m_document->Merge(other);
}

template <class T>
void Config::AddParam(const std::string& key, const T& value) {
  PEK_TRACE(GetLogger());
  const auto parts = SplitKey(key);
  // A key needs a root and at least one member, and a single part fails here. Indices are not
  // parsed here, so "name[i]" becomes a literal member name.
  if (parts.size() < 2) Fail("Key " + key + " has no root/leaf node(s).", "AddParam", PEK_LOCATION);
  orv::setra::QapConfigMapBuilder builder;
  auto reference = builder[parts[0]];
  for (std::size_t i = 1; i < parts.size(); ++i) reference = reference[parts[i]];
  auto leaf = std::make_shared<QapConfigNode>(NodeKind::SCALAR, parts.back());
  Store(*leaf, value);
  // Replaces the innermost map entry with the new scalar leaf.
  reference = leaf;
  MergeConfig(builder.Build());
  // The branch is already merged when Check runs. On any issue the value stays in the document,
  // and the call still fails.
  const auto issues = m_document->Check();
  if (!issues.empty()) {
    for (const auto& issue : issues) LOG4CPLUS_ERROR(GetLogger(), "Config. issue: " << issue.message);
    Fail("Error/warning while adding key " + key, "AddParam", PEK_LOCATION);
  }
}

// Leaf does not test m_document, so every caller checks it first.
const QapConfigNode& Config::Leaf(const std::string& key) const {
  const auto parts = SplitKey(key);
  if (parts.size() < 2) Fail("Key " + key + " has no root/leaf node(s).", "GetParam", PEK_LOCATION);
  const std::string missing = "Configuration parameter " + key + " does not exists.";
  const QapConfigNode& instances = m_document->Instances();
  if (!instances.Has(parts[0])) Fail(missing, "GetParam", PEK_LOCATION);
  const QapConfigNode* node = &instances[parts[0]];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto [name, index] = SplitVectorStr(parts[i]);
    if (!node->Has(name)) Fail(missing, "GetParam", PEK_LOCATION);
    node = &(*node)[name];
    // The index is applied after the member lookup. For example, "list[2]" picks element 2 of
    // member "list".
    if (index >= 0) node = &(*node)[static_cast<std::size_t>(index)];
  }
  return *node;
}

template <class T>
T Config::GetParam(const std::string& key) const {
  PEK_TRACE(GetLogger());
  if (!m_document) Fail("No configuration available.", "GetParam", PEK_LOCATION);
  // Every failure, including the pek::Exception from Leaf, is caught below and raised again with
  // the key prefixed. The message is then logged once by Leaf and again here.
  try {
    const QapConfigNode& leaf = Leaf(key);
    // Map and sequence nodes are rejected before any conversion.
    if (leaf.GetKind() != NodeKind::SCALAR) throw orv::setra::QapConfigError("disallowed by converter");
    try {
      return leaf.GetScalarValueImpl().As<T>();
    } catch (const std::exception& e) {
      throw orv::setra::QapConfigValueError("Data type conversion to " + TypeName<T>() + " for node " +
                                            leaf.GetName() + " failed, reason: " + e.what());
    }
  } catch (const std::exception& e) {
    Fail(std::string("Reading configuration parameter <") + key + ">: " + e.what(), "GetParam", PEK_LOCATION);
  }
}

template <class T>
void Config::SetParam(const std::string& key, const T& value) {
  PEK_TRACE(GetLogger());
  if (!m_document) Fail("No configuration available.", "SetParam", PEK_LOCATION);
  try {
    // Errors are only logged: a missing key or a failed assignment leaves the value as it was, and
    // the caller is not told.
    const_cast<QapConfigNode&>(Leaf(key)).Assign(value);
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(GetLogger(), "Writing configuration parameter <" << key << ">: " << e.what());
  }
}

// These explicit instantiations match the extern declarations in the header. Other types will not
// link.
template void Config::AddParam<std::string>(const std::string&, const std::string&);
template void Config::AddParam<bool>(const std::string&, const bool&);
template void Config::AddParam<unsigned int>(const std::string&, const unsigned int&);
template void Config::AddParam<int>(const std::string&, const int&);
template std::string Config::GetParam<std::string>(const std::string&) const;
template bool Config::GetParam<bool>(const std::string&) const;
template unsigned int Config::GetParam<unsigned int>(const std::string&) const;
template int Config::GetParam<int>(const std::string&) const;
template void Config::SetParam<std::string>(const std::string&, const std::string&);

void Config::ParseOptions(int argc, char** argv) {
  PEK_TRACE(GetLogger());
  namespace po = boost::program_options;
  po::options_description options("Options");
  options.add_options()("config,c", po::value<std::string>(), "Configuration filename")(
      "log-level,l", po::value<std::string>(), "Log level: ERROR, WARN, INFO, DEBUG, TRACE");
  po::variables_map values;
  try {
    // allow_unregistered lets options meant for other layers pass without an error.
    po::store(po::command_line_parser(argc, argv).options(options).allow_unregistered().run(), values);
  } catch (const po::error& e) {
    Fail(e.what(), "ParseOptions", PEK_LOCATION);
  }
  // Values are only recorded here and reach the document later, through ApplyCmdLineOptions.
  if (values.count("config")) m_cmdLine["cfg/filename"] = values["config"].as<std::string>();
  if (values.count("log-level")) m_cmdLine["cfg/log_level"] = values["log-level"].as<std::string>();
}

void Config::ApplyCmdLineOptions() {
  PEK_TRACE(GetLogger());
  // Uses std::map order, so "cfg/filename" is written before "cfg/log_level". A key missing from
  // the document is logged by SetParam and skipped.
  for (const auto& [key, value] : m_cmdLine) SetParam<std::string>(key, value);
}

void Config::LoadConfig(const std::string& filename) {
  PEK_TRACE(GetLogger());
  try {
    // FindFile returns an unfound name unchanged, so the load error names the file as it was
    // given.
    MergeConfig(orv::setra::QapConfigDocument::LoadFile(Helper::FindFile(filename)));
  } catch (const std::exception& e) {
    Fail("Cannot load configuration file " + filename + ": " + e.what(), "LoadConfig", PEK_LOCATION);
  }
}

void Config::ValidateConfig(const std::vector<std::string>& keys, const Config& reference) const {
  PEK_TRACE(GetLogger());
  // Checks this configuration first and then the reference. The first missing key in either one
  // fails.
  for (const auto* config : {this, &reference}) {
    if (!config->m_document) Fail("No configuration available.", "ValidateConfig", PEK_LOCATION);
    // Leaf is called only for its throw when a key is missing.
    for (const auto& key : keys) config->Leaf(key);
  }
}

}  // namespace pek
