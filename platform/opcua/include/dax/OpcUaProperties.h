// The properties the OPC UA back-end and its binding read (grammar, errors and precedence:
// dax/util/Properties.h). Header-only: the binding templates read them in the plug-ins.
#pragma once

#include <vector>

#include "dax/util/Properties.h"

namespace orv::dax::opcua::properties {

using util::kInt32Max;
using util::kInt32Min;
using util::PropertyScope;
using util::PropertySpec;
using util::PropertyType;

// Read by the client of an endpoint, which the entities of that endpoint share.
inline constexpr PropertySpec requestTimeoutMs{"opc.requestTimeoutMs", PropertyType::Integer, "10000",
                                               PropertyScope::Shared, "client: time-out of a response, milliseconds",
                                               1, kInt32Max};
inline constexpr PropertySpec publishingIntervalMs{"opc.publishingIntervalMs", PropertyType::Integer, "50",
                                                   PropertyScope::Shared,
                                                   "client: publishing interval it asks of the server, milliseconds",
                                                   0, kInt32Max};
inline constexpr PropertySpec secureChannelLifetimeMs{
    "opc.secureChannelLifetimeMs", PropertyType::Integer, "3600000", PropertyScope::Shared,
    "client: secure channel token lifetime it asks for, milliseconds", 1000, kInt32Max};
inline constexpr PropertySpec asyncLoopExecutionPeriodMs{
    "opc.asyncLoopExecutionPeriodMs", PropertyType::Integer, "0", PropertyScope::Shared,
    "client: accepted and checked; the client is event-driven", 0, kInt32Max};
// Read by each entity.
inline constexpr PropertySpec usePollSubscriber{
    "opc.ps.usePollSubscriber", PropertyType::Bool, "0", PropertyScope::Entity,
    "subscribers read by periodic polling instead of monitored items"};
inline constexpr PropertySpec pollingPeriodMs{"opc.ps.pollingPeriodMs", PropertyType::Integer, "1000",
                                              PropertyScope::Entity,
                                              "subscribers: polling period and monitored-item sampling interval, "
                                              "milliseconds",
                                              kInt32Min, kInt32Max};
inline constexpr PropertySpec asyncCallSubmitTimeoutMs{
    "opc.asyncCallSubmitTimeoutMs", PropertyType::Integer, "1000", PropertyScope::Entity,
    "client entity: how long a method call may take to be submitted, milliseconds", kInt32Min, kInt32Max};

// The keys a shared client reads: a later entity's other values of these are ignored.
inline const std::vector<PropertySpec> clientTable{requestTimeoutMs, publishingIntervalMs, secureChannelLifetimeMs,
                                                   asyncLoopExecutionPeriodMs};

inline const std::vector<PropertySpec> table{requestTimeoutMs,           publishingIntervalMs, secureChannelLifetimeMs,
                                             asyncLoopExecutionPeriodMs, usePollSubscriber,    pollingPeriodMs,
                                             asyncCallSubmitTimeoutMs};

}  // namespace orv::dax::opcua::properties
