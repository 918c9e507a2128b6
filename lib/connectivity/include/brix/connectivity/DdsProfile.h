// Middleware properties that switch the DDS middleware and its entities to the XML
// QoS profiles of one file. The file is located by the same rule everywhere: an empty name
// means DdsDefaultQosFilePath(), any other name is resolved by pek::Helper::FindFile in the
// working directory and on PEK_FILE_PATH, never under INTROOT, and taken as it comes
// (nothing checks that it exists).
#pragma once

#include <map>
#include <string>

namespace brix::connectivity {

using Properties = std::map<std::string, std::string>;

// $INTROOT + "/resource/config/wub/tolm-dds-profile.xml", unchecked. Throws
// std::runtime_error when INTROOT is not set.
std::string DdsDefaultQosFilePath();

// For loading the DDS middleware: the file, and `participantProfile` unchanged as the
// participant's profile name (2 entries).
Properties DdsDaxPropertiesBasedOnProfile(const std::string& qosFile, const std::string& participantProfile);

// For a DDS publisher: the file and the profiles prefix + "Participant", "Publisher",
// "Writer", "Topic" (5 entries).
Properties DdsPublisherPropertiesBasedOnProfile(const std::string& qosFile, const std::string& profilePrefix);

// For a DDS subscriber: the file and the profiles prefix + "Participant", "Subscriber",
// "Reader", "Topic" (5 entries).
Properties DdsSubscriberPropertiesBasedOnProfile(const std::string& qosFile, const std::string& profilePrefix);

}  // namespace brix::connectivity
