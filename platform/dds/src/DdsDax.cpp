#include "dax/DdsDax.h"

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/util/DdsUtil.h"

namespace orv::dax {

namespace {

using eprosima::fastdds::dds::DomainParticipant;
using eprosima::fastdds::dds::DomainParticipantFactory;
using eprosima::fastdds::dds::DomainParticipantQos;
using eprosima::fastrtps::types::ReturnCode_t;

constexpr const char* LIBRARY_KEY = "dds.qos.profile.library";
constexpr const char* PARTICIPANT_PROFILE_KEY = "dds.qos.profile.name.participant";

const char* kindWord(ProfileType type) {
  switch (type) {
    case ProfileType::TOPIC: return "topic";
    case ProfileType::DATA_WRITER: return "writer";
    case ProfileType::PUBLISHER: return "publisher";
    case ProfileType::DATA_READER: return "reader";
    case ProfileType::SUBSCRIBER: return "subscriber";
  }
  return "";
}

const std::string* find(const Dax::Properties& properties, const char* key) {
  auto it = properties.find(key);
  return it == properties.end() ? nullptr : &it->second;
}

DomainParticipantQos participantQos(const Dax::Properties& properties) {
  // Shared: the factory must outlive the participants it made, also at process exit.
  auto factory = DomainParticipantFactory::get_shared_instance();
  DomainParticipantQos qos = factory->get_default_participant_qos();
  const std::string* library = find(properties, LIBRARY_KEY);
  if (!library) return qos;
  // An empty name is profile mode over the profiles already loaded: nothing to load.
  if (!library->empty() && factory->load_XML_profiles_file(*library) != ReturnCode_t::RETCODE_OK)
    throw_exception(DaxException("Failed to load the DDS QoS profile library " + *library));
  if (const std::string* profile = find(properties, PARTICIPANT_PROFILE_KEY)) {
    if (factory->get_participant_qos_from_profile(*profile, qos) != ReturnCode_t::RETCODE_OK)
      throw_exception(DaxException("No DDS participant profile " + *profile + " in " + *library));
  } else {
    qos = factory->get_default_participant_qos();  // the library's default, if it has one
  }
  return qos;
}

std::shared_ptr<DomainParticipant> createParticipant(int domain, const Dax::Properties& properties) {
  DomainParticipantQos qos = participantQos(properties);
  util::dds::applyLoopbackTransport(qos);
  auto factory = DomainParticipantFactory::get_shared_instance();
  DomainParticipant* participant = factory->create_participant(static_cast<uint32_t>(domain), qos);
  if (!participant) throw_exception(DaxException("Failed to create a DDS participant in domain " + std::to_string(domain)));
  return std::shared_ptr<DomainParticipant>(participant, [factory](DomainParticipant* p) {
    const ReturnCode_t rc = factory->delete_participant(p);
    if (rc != ReturnCode_t::RETCODE_OK)
      LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxDds"),
                      "Failed to delete a DDS participant that still holds entities code:" << rc());
  });
}

}  // namespace

std::string getProfileNameByProfileType(ProfileType type, const Dax::Properties& properties) {
  const std::string* name = find(properties, (std::string("dds.qos.profile.name.") + kindWord(type)).c_str());
  return name ? *name : std::string();
}

bool isProfileMode(const Dax::Properties& properties) { return find(properties, LIBRARY_KEY) != nullptr; }

DdsDax::DdsDax(const Properties& properties) : m_properties(properties) {
  util::dds::domainId(m_properties);  // a bad id fails the loading, not the first entity
}

DdsDax::~DdsDax() = default;

Dax::Properties DdsDax::effectiveProperties(const Properties& properties) const {
  Properties all = properties;
  all.insert(m_properties.begin(), m_properties.end());  // keeps the entity's values
  return all;
}

std::shared_ptr<DomainParticipant> DdsDax::getDomainParticipant(const Uri&, const Properties& properties) {
  const Properties all = effectiveProperties(properties);
  const int domain = util::dds::domainId(all);
  const std::string* library = find(all, LIBRARY_KEY);
  const std::string* profile = library ? find(all, PARTICIPANT_PROFILE_KEY) : nullptr;
  // '\n' never occurs in the parts that matter for a file name and a profile name.
  const std::string key = std::to_string(domain) + "\n" + (library ? "L" + *library : "-") + "\n" +
                          (profile ? "P" + *profile : "-");
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& participant = m_participants[key];
  if (!participant) {
    try {
      participant = createParticipant(domain, all);
    } catch (...) {
      m_participants.erase(key);
      throw;
    }
  }
  return participant;
}

void* DdsDax::createClient(const std::string&, const std::string& name, const Uri& uri, const RrQoSList&,
                           const Properties&) {
  throw_exception(DaxException("The DDS middleware has no request/reply client: " + name + " at " + uri.string()));
}

}  // namespace orv::dax

DAX_EXPORT orv::dax::Dax* dax_create_middleware(const orv::dax::Dax::Properties& properties) {
  return new orv::dax::DdsDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
