// The application framework's configuration: one document of slash-separated keys
// ("cfg/log_level"), registered with defaults by AddParam, overridden by a YAML file
// (LoadConfig) and by the command line, and the logging set-up it drives.
//
// Keys: the first component names a root node, each further one a member of the node
// before it, "name[i]" element i of a sequence member (GetParam and SetParam only). Errors
// are pek::Exception (see each operation). Not thread-safe: one thread configures.
//
// Logging: the constructor gives a process without any log appender one console appender
// at INFO, so that errors are seen before the logging is configured. ConfigureLogging reads
// the log4cplus properties file named by its argument, or by "cfg/log_properties" when
// the argument is empty; when that file is not found it falls back to the console. Then
// the root level is set from "cfg/log_level" (ERROR, WARN, INFO, DEBUG, TRACE).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::setra {
class QapConfigDocument;
class QapConfigNode;
}  // namespace orv::setra

namespace pek {

class Config {
 public:
  Config();
  virtual ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // The framework's own options, "config,c" and "log-level,l"; others are left alone.
  // They take effect in ApplyCmdLineOptions.
  virtual void ParseOptions(int argc, char** argv);
  // Merges the YAML file (found with Helper::FindFile) into the document. Raises
  // pek::Exception "Cannot load configuration file <name>: <reason>".
  virtual void LoadConfig(const std::string& filename);
  virtual void ConfigureLogging(const std::string& propertiesFile);
  // Sets "cfg/filename" and "cfg/log_level" from the options ParseOptions found.
  virtual void ApplyCmdLineOptions();
  // Raises pek::Exception "Configuration parameter <key> does not exists." for the first
  // key that this configuration or `reference` lacks.
  virtual void ValidateConfig(const std::vector<std::string>& keys, const Config& reference) const;

  // T: std::string, bool, unsigned int, int. Raises on every failure.
  template <class T>
  void AddParam(const std::string& key, const T& value);
  template <class T>
  T GetParam(const std::string& key) const;
  // T: std::string. Logs failures and leaves the value as it was; raises only
  // "No configuration available." when there is no document.
  template <class T>
  void SetParam(const std::string& key, const T& value);

  // "name[3]" -> ("name", 3); a component without an index -> (component, -1).
  static std::pair<std::string, int> SplitVectorStr(const std::string& component);
  void MergeConfig(const orv::setra::QapConfigDocument& other);

 private:
  const orv::setra::QapConfigNode& Leaf(const std::string& key) const;

  std::unique_ptr<orv::setra::QapConfigDocument> m_document;
  std::map<std::string, std::string> m_cmdLine;  // key -> value given on the command line
};

extern template void Config::AddParam<std::string>(const std::string&, const std::string&);
extern template void Config::AddParam<bool>(const std::string&, const bool&);
extern template void Config::AddParam<unsigned int>(const std::string&, const unsigned int&);
extern template void Config::AddParam<int>(const std::string&, const int&);
extern template std::string Config::GetParam<std::string>(const std::string&) const;
extern template bool Config::GetParam<bool>(const std::string&) const;
extern template unsigned int Config::GetParam<unsigned int>(const std::string&) const;
extern template int Config::GetParam<int>(const std::string&) const;
extern template void Config::SetParam<std::string>(const std::string&, const std::string&);

}  // namespace pek
