/*
 * Builds the property maps that point the DDS middleware and its entities at one QoS profile file.
 * Every builder resolves the file through LocateQosFile, so an empty name needs INTROOT and throws
 * without it, while a given name goes through pek::Helper::FindFile. Each map then holds the
 * library entry beside one profile-name entry per entity kind.
 */
#include "brix/connectivity/DdsProfile.h"

#include <cstdlib>
#include <stdexcept>

#include "pek/Helper.h"

namespace brix::connectivity {
namespace {

// Property names read by the DDS middleware and its entities.
const std::string LIBRARY_KEY = "dds.qos.profile.library";
// Suffixed by the entity kind, e.g. "dds.qos.profile.name.writer".
const std::string PROFILE_KEY = "dds.qos.profile.name.";

// Appended to INTROOT as it stands, so "/opt/introot/" yields a double slash.
const char* const DEFAULT_QOS_FILE = "/resource/config/wub/tolm-dds-profile.xml";

// INTROOT stands only for the default file: a named one is never looked for there.
std::string LocateQosFile(const std::string& qosFile) {
  return qosFile.empty() ? DdsDefaultQosFilePath() : pek::Helper::FindFile(qosFile, pek::Helper::Roots::PathOnly);
}

// The file and one profile per entity kind, named prefix + word.
Properties EntityProperties(const std::string& qosFile, const std::string& prefix,
                            std::initializer_list<std::pair<const char*, const char*>> kinds) {
  Properties properties{{LIBRARY_KEY, LocateQosFile(qosFile)}};
  // Prefix "Default_" with the word "Writer" gives "Default_Writer" under the key
  // "dds.qos.profile.name.writer".
  for (const auto& [kind, word] : kinds) properties[PROFILE_KEY + kind] = prefix + word;
  return properties;
}

}  // namespace

std::string DdsDefaultQosFilePath() {
  const char* introot = std::getenv("INTROOT");
  // Only an unset variable fails; a set but empty INTROOT gives the bare "/resource/..." path.
  if (introot == nullptr) {
    throw std::runtime_error(
        "Error: This app needs INTROOT environment variable to load the DDS QoS file. Expected under: "
        "$INTROOT//resource/config/wub/tolm-dds-profile.xml Application cannot continue.");
  }
  return std::string(introot) + DEFAULT_QOS_FILE;
}

Properties DdsDaxPropertiesBasedOnProfile(const std::string& qosFile, const std::string& participantProfile) {
  // The participant profile is taken whole, not built from a prefix.
  return {{LIBRARY_KEY, LocateQosFile(qosFile)}, {PROFILE_KEY + "participant", participantProfile}};
}

Properties DdsPublisherPropertiesBasedOnProfile(const std::string& qosFile, const std::string& profilePrefix) {
  return EntityProperties(qosFile, profilePrefix,
                          {{"participant", "Participant"}, {"publisher", "Publisher"}, {"writer", "Writer"},
                           {"topic", "Topic"}});
}

Properties DdsSubscriberPropertiesBasedOnProfile(const std::string& qosFile, const std::string& profilePrefix) {
  return EntityProperties(qosFile, profilePrefix,
                          {{"participant", "Participant"}, {"subscriber", "Subscriber"}, {"reader", "Reader"},
                           {"topic", "Topic"}});
}

}  // namespace brix::connectivity
