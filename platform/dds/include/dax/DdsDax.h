// The DDS middleware back-end (Fast DDS 2.9), loaded by the core as the word "dds".
//
// Participants. getDomainParticipant(uri, properties) returns a share of a Fast DDS domain
// participant, never null; it raises DaxException when none can be made (bad domain id,
// profile library that does not load, unknown participant profile, refused creation).
// One participant serves every caller with the same (domain id, profile library,
// participant profile): entities of one process share it and find each other's topics. The
// middleware object keeps one share of each participant for its own life; the participant
// is deleted when the last share goes, so each entity keeps its share until it has deleted
// its own DDS entities (a participant that still holds entities is logged at ERROR and
// left to Fast DDS). A last share let go inside a callback of that participant deletes it on
// the back-end's deletion thread (dax/DdsListenerThread.h). getDomainParticipant is thread-safe; the first call for a key blocks while
// Fast DDS creates the participant (milliseconds) and, in profile mode, loads the library.
//
// Properties: the keys, types and defaults are the table of dax/DdsProperties.h; those
// given to loadDax("dds", ...) are checked there (a bad value raises DaxException) and
// overlaid by those of the entity's factory call (the entity's value wins,
// effectiveProperties), for the participant and for the entity alike. dds.domain_id may
// also come from $DAX_DDS_DOMAIN_ID (parallel test runs each take their own). The
// participant loads dds.qos.profile.library (an empty name loads nothing: the profiles
// loaded already serve).
//
// Transport, in both modes: UDPv4 on 127.0.0.1 only, discovery by unicast to the initial
// peers 127.0.0.1 (participant ids 0 to 31 of the domain), no multicast; a profile's
// transport and locators are replaced. Peers of other hosts are never seen.
//
// Plug-in factories called by the create* of PluginDax (each returns a new T* of the
// interface type, owned by the caller; dax/PluginContract.h):
//   generated_dds_{Publisher,Subscriber,MrvSubscriber}_<name>(const std::shared_ptr<DdsDax>&,
//       const Uri&, const PsQoSList&, const Properties&)   (the middleware object first, unlike
//       the other bindings: DDS plug-ins are built against this order)
//   generated_dds_DataEntity_<name>()
// The DDS binding serves no request/reply: createClient raises DaxException.
//
// Helpers for the binding (conversions with their clamps, topic look-up) are in
// dax/util/DdsUtil.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dax/PluginDax.h"

namespace eprosima::fastdds::dds {
class DomainParticipant;
}

namespace orv::dax {

// Entity kinds that carry a profile name in profile mode.
enum class ProfileType : int32_t { TOPIC = 1, DATA_WRITER = 2, PUBLISHER = 3, DATA_READER = 4, SUBSCRIBER = 5 };

// The value of "dds.qos.profile.name.<kind>" (kinds topic, writer, publisher, reader,
// subscriber), "" when absent: a name no profile bears, so the creation fails and names it.
std::string getProfileNameByProfileType(ProfileType type, const Dax::Properties& properties);

// True when the properties select profile mode ("dds.qos.profile.library" present).
bool isProfileMode(const Dax::Properties& properties);

class DdsDax;

namespace plugin {
template <>
struct MiddlewareFirst<DdsDax> : std::true_type {};
}  // namespace plugin

class DdsDax : public PluginDax<DdsDax> {
 public:
  explicit DdsDax(const Properties& properties = {});
  // Lets go of the middleware's shares of the participants.
  ~DdsDax() override;

  std::string getWord() const override { return "dds"; }

  // Raises DaxException: no request/reply over DDS.
  void* createClient(const std::string& libraryName, const std::string& name, const Uri& uri,
                     const RrQoSList& qos, const Properties& properties) override;

  std::shared_ptr<eprosima::fastdds::dds::DomainParticipant> getDomainParticipant(const Uri& uri,
                                                                                  const Properties& properties);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<eprosima::fastdds::dds::DomainParticipant>> m_participants;
};

// Addresses of the back-end: "dds.ps:///<topic>" (publish/subscribe) and "dds.rr:///<name>"
// (request/reply, recognised only to be refused by the binding with its own text).
class DdsUriHelper {
 public:
  // True for a well-formed DDS URI (scheme dds.ps or dds.rr, non-empty name of the
  // characters [A-Za-z0-9_/] after the leading '/'). Otherwise false, or with `raise`
  // DaxException "Invalid DDS URI <uri>: <reason>".
  static bool checkUri(const Uri& uri, bool raise);
  static bool isPubSubUri(const Uri& uri);  // scheme "dds.ps"
  static bool isReqResUri(const Uri& uri);  // scheme "dds.rr"
  // The topic name: the path without its leading '/'. For a malformed URI "", or with
  // `raise` the DaxException of checkUri.
  static std::string topic(const Uri& uri, bool raise);
};

}  // namespace orv::dax
