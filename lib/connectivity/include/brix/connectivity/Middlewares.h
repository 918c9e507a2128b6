// Loading of the three middlewares of the system into the process-wide registry
// (orv::dax::QapFactory): ZPB under "zpb", DDS under "dds", OPC UA (word "opcua") under
// "opc", so that URI schemes "zpb.*", "dds.*" and "opc.*" reach them.
//
// Meant for the main thread: one loading call at start-up, before any entity is asked for,
// and UnloadMiddlewares at shutdown, after the entities are gone. Nothing is caught and
// nothing is rolled back: an exception of the core leaves the middlewares registered before
// the failing step in place.
#pragma once

#include <string>

namespace brix::connectivity {

// Loads and registers ZPB, DDS and OPC UA, each with an empty property map.
void LoadMiddlewares();

// As LoadMiddlewares, but DDS gets the QoS-profile properties of
// DdsDaxPropertiesBasedOnProfile(qosFile, participantProfile) (a whole profile name, e.g.
// "Default_Participant"). ZPB is registered before those properties are computed, so an
// unresolvable QoS file (empty name and INTROOT unset) throws with only "zpb" registered.
void LoadMiddlewaresWithDdsProfile(const std::string& qosFile, const std::string& participantProfile);

// Unregisters "zpb", "dds" and "opc", skipping names that are not registered. Right after
// "zpb" is unregistered the protobuf library is shut down: this ends protobuf for the whole
// process, and no protobuf message may be created afterwards.
void UnloadMiddlewares();

}  // namespace brix::connectivity
