#include "dax/DdsDax.h"

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastrtps/attributes/LibrarySettingsAttributes.h>
#include <fastrtps/xmlparser/XMLProfileManager.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsListenerThread.h"
#include "dax/DdsProperties.h"
#include "dax/util/DdsUtil.h"

namespace orv::dax {

namespace {

using eprosima::fastdds::dds::DomainParticipant;
using eprosima::fastdds::dds::DomainParticipantFactory;
using eprosima::fastdds::dds::DomainParticipantQos;
using eprosima::fastrtps::types::ReturnCode_t;

namespace keys = dds::properties;

const util::PropertySpec& profileKey(ProfileType type) {
  switch (type) {
    case ProfileType::TOPIC: return keys::topicProfile;
    case ProfileType::DATA_WRITER: return keys::writerProfile;
    case ProfileType::PUBLISHER: return keys::publisherProfile;
    case ProfileType::DATA_READER: return keys::readerProfile;
    case ProfileType::SUBSCRIBER: return keys::subscriberProfile;
  }
  return keys::topicProfile;
}

DomainParticipantQos participantQos(const Dax::Properties& properties) {
  // Shared: the factory must outlive the participants it made, also at process exit.
  auto factory = DomainParticipantFactory::get_shared_instance();
  DomainParticipantQos qos = factory->get_default_participant_qos();
  const auto library = util::readText(properties, keys::profileLibrary);
  if (!library) return qos;
  // An empty name is profile mode over the profiles already loaded: nothing to load.
  if (!library->empty() && factory->load_XML_profiles_file(*library) != ReturnCode_t::RETCODE_OK)
    throw_exception(DaxException("Failed to load the DDS QoS profile library " + *library));
  if (const auto profile = util::readText(properties, keys::participantProfile)) {
    if (factory->get_participant_qos_from_profile(*profile, qos) != ReturnCode_t::RETCODE_OK)
      throw_exception(DaxException("No DDS participant profile " + *profile + " in " + *library));
  } else {
    qos = factory->get_default_participant_qos();  // the library's default, if it has one
  }
  return qos;
}

// Fast DDS hands a sample to a reader of the same process on the writing thread, so a
// subscriber's callback would run inside publish(). Through the transport it runs on the
// reader's listener thread, as for a reader in another process. The setting is the library's
// and read when endpoints match: set once, before the first participant of ours.
void deliverThroughTransport(DomainParticipantFactory& factory) {
  static std::once_flag once;
  std::call_once(once, [&factory] {
    // The default profile file, read on the first participant, could set library settings too.
    factory.load_profiles();
    using eprosima::fastrtps::xmlparser::XMLProfileManager;
    eprosima::fastrtps::LibrarySettingsAttributes settings = XMLProfileManager::library_settings();
    settings.intraprocess_delivery = eprosima::fastrtps::INTRAPROCESS_OFF;
    XMLProfileManager::library_settings(settings);
  });
}

std::shared_ptr<DomainParticipant> createParticipant(int domain, const Dax::Properties& properties) {
  deliverThroughTransport(*DomainParticipantFactory::get_shared_instance());
  DomainParticipantQos qos = participantQos(properties);
  util::dds::applyLoopbackTransport(qos);
  auto factory = DomainParticipantFactory::get_shared_instance();
  DomainParticipant* participant = factory->create_participant(static_cast<uint32_t>(domain), qos);
  if (!participant) throw_exception(DaxException("Failed to create a DDS participant in domain " + std::to_string(domain)));
  return std::shared_ptr<DomainParticipant>(participant, [factory](DomainParticipant* p) {
    dds::deleteOffListenerThread(*p, [factory, p] {
      const ReturnCode_t rc = factory->delete_participant(p);
      if (rc != ReturnCode_t::RETCODE_OK)
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxDds"),
                        "Failed to delete a DDS participant that still holds entities code:" << rc());
    });
  });
}

}  // namespace

std::string getProfileNameByProfileType(ProfileType type, const Dax::Properties& properties) {
  return util::readText(properties, profileKey(type)).value_or(std::string());
}

bool isProfileMode(const Dax::Properties& properties) {
  return util::readText(properties, keys::profileLibrary).has_value();
}

DdsDax::DdsDax(const Properties& properties) : PluginDax(properties, keys::table) {}

DdsDax::~DdsDax() = default;

std::shared_ptr<DomainParticipant> DdsDax::getDomainParticipant(const Uri&, const Properties& properties) {
  const Properties all = effectiveProperties(properties);
  const int domain = util::dds::domainId(all);
  const auto library = util::readText(all, keys::profileLibrary);
  const auto profile = library ? util::readText(all, keys::participantProfile) : std::nullopt;
  // The key holds every property the participant reads (its table entries of scope Shared),
  // so no caller's values are ignored. '\n' never occurs in a file name or a profile name.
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
