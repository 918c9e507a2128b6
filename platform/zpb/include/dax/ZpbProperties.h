// The properties the ZPB back-end and its binding read (grammar, errors and precedence:
// dax/util/Properties.h). Header-only: the binding templates read them in the plug-ins.
#pragma once

#include <vector>

#include "dax/util/Properties.h"

namespace orv::dax::zpb::properties {

using util::PropertyScope;
using util::PropertySpec;
using util::PropertyType;

// Defaults are text, parsed by the grammar of dax/util/Properties.h.
inline constexpr PropertySpec heartbeatIntervalMs{
    "zpb.heartbeatIntervalMs", PropertyType::Integer, "1000", PropertyScope::Middleware,
    "period of the heartbeat to clients, milliseconds (below 1: 1)"};
// Applies to every socket the back-end opens.
inline constexpr PropertySpec lingerMs{"zpb.lingerMs", PropertyType::Integer, "1000", PropertyScope::Middleware,
                                       "LINGER of every socket, milliseconds (below 0: 0)"};
// 16777216 = 16 * 1024 * 1024, the same as ZpbDax::kDefaultMaxMessageBytes.
inline constexpr PropertySpec maxMessageBytes{
    "zpb.maxMessageBytes", PropertyType::Integer, "16777216", PropertyScope::Middleware,
    "largest frame a socket reading from the network takes, bytes (0 or less: no limit)"};
// Entity scope: an entity's own properties override the back-end's value.
inline constexpr PropertySpec slowJoinerDelayMs{
    "zpb.ps.slowJoinerDelayMs", PropertyType::Integer, "0", PropertyScope::Entity,
    "publisher: pause after its registration, milliseconds (0 or less: none)"};
// Boolean, off by default ("0").
inline constexpr PropertySpec disableTypeHashCheck{
    "zpb.ps.disableTypeHashCheck", PropertyType::Bool, "0", PropertyScope::Entity,
    "subscribers: take samples of another type hash"};
// Used only when the call has no ReplyTime QoS.
inline constexpr PropertySpec callTimeoutSec{
    "zpb.rr.callTimeoutSec", PropertyType::Integer, "0", PropertyScope::Entity,
    "client: call time-out without a ReplyTime QoS, seconds (0 or less: none)"};

// loadDax checks every key listed here and raises DaxException for a bad value, so a new property
// must be added to this table as well.
inline const std::vector<PropertySpec> table{heartbeatIntervalMs, lingerMs,          maxMessageBytes,
                                             slowJoinerDelayMs,   disableTypeHashCheck, callTimeoutSec};

}  // namespace orv::dax::zpb::properties
