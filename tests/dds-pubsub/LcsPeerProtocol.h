// What the cross-process DDS tests and their peer agree on: topic URIs and the properties of
// both modes.
#pragma once

#include <string>

#include "dax/Dax.h"

namespace ddstest {

inline std::string inUri(const std::string& type) { return "dds.ps:///LCS_IN_" + type; }
inline std::string outUri(const std::string& type) { return "dds.ps:///LCS_OUT_" + type; }

// Default mode, or profile mode when profileLibrary is not empty.
inline orv::dax::Dax::Properties lcsProperties(const std::string& profileLibrary) {
  orv::dax::Dax::Properties props{{"dds.wait_for_ack.timeout_ms", "200"}};
  if (!profileLibrary.empty()) {
    props["dds.qos.profile.library"] = profileLibrary;
    props["dds.qos.profile.name.participant"] = "lcs_participant";
    props["dds.qos.profile.name.topic"] = "lcs_topic";
    props["dds.qos.profile.name.writer"] = "lcs_writer";
    props["dds.qos.profile.name.publisher"] = "lcs_writer";
    props["dds.qos.profile.name.reader"] = "lcs_reader";
    props["dds.qos.profile.name.subscriber"] = "lcs_reader";
  }
  return props;
}

}  // namespace ddstest
