// The properties the DDS back-end and its binding read (grammar, errors and precedence:
// dax/util/Properties.h). Header-only: the binding templates read them in the plug-ins.
#pragma once

#include <vector>

#include "dax/util/Properties.h"

namespace orv::dax::dds::properties {

using util::PropertyScope;
using util::PropertySpec;
using util::PropertyType;

// Read when a participant is made; every one of them is part of the participant's key, so a
// participant is shared only by entities that agree on all three.
inline constexpr PropertySpec domainId{"dds.domain_id",        PropertyType::Integer, "0", PropertyScope::Shared,
                                       "participant: domain id", 0, 232, "DAX_DDS_DOMAIN_ID"};
inline constexpr PropertySpec profileLibrary{
    "dds.qos.profile.library", PropertyType::Text, nullptr, PropertyScope::Shared,
    "Fast DDS XML profiles file the participant loads; its presence (even empty) is profile mode"};
inline constexpr PropertySpec participantProfile{"dds.qos.profile.name.participant", PropertyType::Text, nullptr,
                                                 PropertyScope::Shared,
                                                 "participant profile (else the library's default)"};
// Read by each entity in profile mode: the profile of each kind (absent: "", which no
// profile bears, so the creation fails and names it).
inline constexpr PropertySpec topicProfile{"dds.qos.profile.name.topic", PropertyType::Text, nullptr,
                                           PropertyScope::Entity, "topic profile"};
inline constexpr PropertySpec writerProfile{"dds.qos.profile.name.writer", PropertyType::Text, nullptr,
                                            PropertyScope::Entity, "data writer profile"};
inline constexpr PropertySpec publisherProfile{"dds.qos.profile.name.publisher", PropertyType::Text, nullptr,
                                               PropertyScope::Entity, "publisher profile"};
inline constexpr PropertySpec readerProfile{"dds.qos.profile.name.reader", PropertyType::Text, nullptr,
                                            PropertyScope::Entity, "data reader profile"};
inline constexpr PropertySpec subscriberProfile{"dds.qos.profile.name.subscriber", PropertyType::Text, nullptr,
                                                PropertyScope::Entity, "subscriber profile"};
inline constexpr PropertySpec waitForAckTimeoutMs{
    "dds.wait_for_ack.timeout_ms", PropertyType::Integer, "5000", PropertyScope::Entity,
    "publisher: each acknowledgement wait at close, milliseconds (0 or less: none)"};

inline const std::vector<PropertySpec> table{domainId,         profileLibrary, participantProfile, topicProfile,
                                             writerProfile,    publisherProfile, readerProfile,    subscriberProfile,
                                             waitForAckTimeoutMs};

}  // namespace orv::dax::dds::properties
