// What every DDS publish/subscribe entity shares: the URI checks, the type registration, the
// topic look-up-or-create under the plug-in's topic lock, the creation of DDS publishers and
// subscribers (default QoS or XML profiles), the sample age test against the Latency and
// Deadline QoS, and the entity state.
//
// Threads: createTopic serialises on one mutex per plug-in library; isQosExceeded reads only
// what construction fixed and may run on any thread; the state is atomic, but a caller must not
// close an entity while another thread uses it (the derived entities say more).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/PublisherQos.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/subscriber/qos/SubscriberQos.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <fastdds/dds/topic/qos/TopicQos.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/DdsListenerThread.h"
#include "dax/DdsProperties.h"
#include "dax/util/DdsUtil.h"
#include "dax/ps/InstancePublisher.h"
#include "dax/ps/dds/DdsTypeSupportOf.h"
#include "dax/ps/dds/detail/DdsTime.h"
#include "dax/ps/qos/QoS.h"

namespace orv::dax::ps::dds {

// The DDS data entity behind an interface object; an object of another binding is refused.
template <class T, class ST>
const ST& obtainImpl(const T& value, log4cplus::Logger& logger) {
  const ST* impl = dynamic_cast<const ST*>(&value);
  if (impl == nullptr) {
    static const char* const kText = "Data type for instance or value is incorrect. Not a DDS supported type";
    LOG4CPLUS_ERROR(logger, kText);
    throw_exception(IllegalStateException(kText));
  }
  return *impl;
}

template <class T, class ST>
ST& obtainImpl(T& value, log4cplus::Logger& logger) {
  return const_cast<ST&>(obtainImpl<T, ST>(static_cast<const T&>(value), logger));
}

// A new entity over a fresh, all-zero sample it owns; entity and count in one allocation.
template <class T, class ST>
std::shared_ptr<T> createDataEntityInternal() {
  return std::make_shared<ST>();
}

// A new entity owning a copy of a received sample.
template <class T, class ST>
std::shared_ptr<T> createDataEntityFrom(const typename ST::DdsType& sample) {
  auto entity = std::make_shared<ST>();
  *entity = sample;
  return entity;
}

namespace detail {

// One per plug-in library: hidden, so the LCS and stub plug-ins each keep their own.
__attribute__((visibility("hidden"))) inline std::mutex& topicMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace detail
}  // namespace orv::dax::ps::dds

namespace orv::dax::ps::internal {

enum class DdsEntityState : int32_t { INITIALIZING = 0, INITIALIZED = 1, CLOSED = 2 };

template <class T, class ST>
class DdsBasePubSub {
 public:
  using DdsType = typename ST::DdsType;
  using TypeSupportClass = typename dds::DdsTypeSupportOf<DdsType>::type;
  using QoSList = std::vector<std::shared_ptr<qos::QoS>>;

  DdsBasePubSub(const Uri& uri, const QoSList& qos, const Dax::Properties& properties,
                const std::shared_ptr<eprosima::fastdds::dds::DomainParticipant>& participant)
      : m_logger(log4cplus::Logger::getInstance("daxDdsBasePubSub")),
        m_uri(uri),
        m_qos(qos),
        m_properties(properties),
        m_participant(participant),
        m_typeSupport(new TypeSupportClass()) {
    if (!m_participant) {
      const std::string text = "No DDS domain participant for Uri: " + m_uri.string();
      LOG4CPLUS_ERROR(m_logger, text);
      throw_exception(DaxException(text));
    }
    orv::dax::dds::failIfOnListenerThread(*m_participant, m_uri.string());
    DdsUriHelper::checkUri(uri, true);
    if (!DdsUriHelper::isPubSubUri(uri)) {
      const std::string text = "Uri " + m_uri.string() + " is not DDS PubSub profile";
      LOG4CPLUS_ERROR(m_logger, text);
      throw_exception(DaxException(text));
    }
    std::tie(m_latency, m_deadline) = getDeadlineAndLatencyDuration(m_qos);
    const auto code = m_typeSupport.register_type(m_participant.get());
    if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
      const std::string text = "Failed to register a DDS type. Uri: " + m_uri.string() + "type name" +
                               m_typeSupport.get_type_name() + " code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << text);
      throw_exception(std::runtime_error(text));
    }
    m_topicName = DdsUriHelper::topic(uri, true);
  }

  virtual ~DdsBasePubSub() = default;
  DdsBasePubSub(const DdsBasePubSub&) = delete;
  DdsBasePubSub& operator=(const DdsBasePubSub&) = delete;

  virtual void checkState() const {
    switch (m_state.load()) {
      case DdsEntityState::INITIALIZED:
        return;
      case DdsEntityState::CLOSED:
        failState("Entity closed");
      default:
        failState("Entity is not INITIALIZED.");
    }
  }

  // Non-null switches every entity on this base to XML profiles; only the key's presence counts.
  const char* getQosLibraryName() const {
    const auto it = m_properties.find(orv::dax::dds::properties::profileLibrary.key);
    return it == m_properties.end() ? nullptr : it->second.c_str();
  }

  // The topic of this entity, found or created under the plug-in's topic lock. A found topic is
  // a proxy of its own: the entity deletes what it gets either way, so no entity deletes
  // another's. A topic of the same name and another type raises std::runtime_error.
  // deleteFailureText begins the ERROR entry of a failed deletion.
  std::shared_ptr<eprosima::fastdds::dds::Topic> createTopic(const std::string& deleteFailureText) {
    using eprosima::fastdds::dds::Topic;
    using eprosima::fastrtps::types::ReturnCode_t;
    std::lock_guard<std::mutex> lock(dds::detail::topicMutex());
    const bool profileMode = getQosLibraryName() != nullptr;
    const std::string profile = profileMode ? profileName(ProfileType::TOPIC) : std::string();
    Topic* topic = util::dds::findOrCreateTopic(*m_participant, m_topicName, m_typeSupport.get_type_name(),
                                                profileMode ? &profile : nullptr);
    if (topic == nullptr) {
      failCreation(profileMode ? "Failed to create topic with profile:" + profile + " Uri: " + m_uri.string()
                               : "Failed to create topic with Uri: " + m_uri.string());
    }
    auto participant = m_participant;
    auto logger = m_logger;
    return std::shared_ptr<Topic>(topic, [participant, logger, deleteFailureText](Topic* t) {
      orv::dax::dds::deleteOffListenerThread(*participant, [participant, logger, deleteFailureText, t] {
        const ReturnCode_t code = participant->delete_topic(t);
        if (code != ReturnCode_t::RETCODE_OK && code != ReturnCode_t::RETCODE_PRECONDITION_NOT_MET) {
          LOG4CPLUS_ERROR(logger, deleteFailureText << " code:" << code());
        }
      });
    });
  }

  // A new DDS publisher of the participant, owned by the caller.
  eprosima::fastdds::dds::Publisher* createPublisher() {
    eprosima::fastdds::dds::Publisher* publisher = nullptr;
    if (getQosLibraryName() == nullptr) {
      publisher = m_participant->create_publisher(eprosima::fastdds::dds::PUBLISHER_QOS_DEFAULT, nullptr);
      if (publisher == nullptr) failCreation("Failed to create publisher for Uri: " + m_uri.string());
    } else {
      const std::string profile = profileName(ProfileType::PUBLISHER);
      publisher = m_participant->create_publisher_with_profile(profile, nullptr);
      if (publisher == nullptr) {
        failCreation("Failed to create publisher with profile:" + profile + " Uri: " + m_uri.string());
      }
    }
    return publisher;
  }

  // A new DDS subscriber of the participant, deleted through it when the last owner lets go.
  std::shared_ptr<eprosima::fastdds::dds::Subscriber> createSubscriber() {
    eprosima::fastdds::dds::Subscriber* subscriber = nullptr;
    if (getQosLibraryName() == nullptr) {
      subscriber = m_participant->create_subscriber(eprosima::fastdds::dds::SUBSCRIBER_QOS_DEFAULT, nullptr);
      if (subscriber == nullptr) failCreation("Failed to create subscriber  Uri: " + m_uri.string());
    } else {
      const std::string profile = profileName(ProfileType::SUBSCRIBER);
      subscriber = m_participant->create_subscriber_with_profile(profile, nullptr);
      if (subscriber == nullptr) {
        failCreation("Failed to create subscriber with profile:" + profile + " Uri: " + m_uri.string());
      }
    }
    return wrapSubscriber(subscriber, "Failed to delete a DDS subscriber code:");
  }

  // True when the sample is older than the Latency QoS allows or at or past its deadline.
  bool isQosExceeded(const eprosima::fastdds::dds::SampleInfo& info) const {
    if (m_latency <= 0 && m_deadline <= 0) return false;
    const int64_t nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t sourceSec = info.source_timestamp.seconds();
    const int64_t sourceNsec = info.source_timestamp.nanosec();
    if (m_latency > 0) {
      const int64_t ageMs = nowNs / 1000000 - (sourceSec * 1000 + sourceNsec / 1000000);
      if (ageMs > m_latency) return true;
    }
    if (m_deadline > 0) {
      int64_t limitSec = sourceSec + m_deadline / 1000;
      int64_t limitNsec = sourceNsec + static_cast<int64_t>(m_deadline % 1000) * 1000000;
      limitSec += limitNsec / 1000000000;
      limitNsec %= 1000000000;
      const int64_t nowSec = nowNs / 1000000000;
      const int64_t nowNsec = nowNs % 1000000000;
      if (nowSec > limitSec || (nowSec == limitSec && nowNsec >= limitNsec)) return true;
    }
    return false;
  }

  // (latency, deadline) in milliseconds from the last Latency and Deadline of the list; 0 where none.
  static std::pair<int32_t, int32_t> getDeadlineAndLatencyDuration(const QoSList& qos) {
    int32_t latency = 0;
    int32_t deadline = 0;
    for (const auto& entry : qos) {
      if (!entry) continue;
      if (const auto* l = dynamic_cast<const qos::Latency*>(entry.get())) {
        latency = clampMs(l->getDuration().count());
      } else if (const auto* d = dynamic_cast<const qos::Deadline*>(entry.get())) {
        deadline = clampMs(d->getDuration().count());
      }
    }
    return {latency, deadline};
  }

  const Uri& uri() const { return m_uri; }
  const std::string& topicName() const { return m_topicName; }

 protected:
  std::string profileName(ProfileType kind) const { return getProfileNameByProfileType(kind, m_properties); }

  [[noreturn]] void failCreation(const std::string& text) const {
    LOG4CPLUS_ERROR(m_logger, text);
    throw_exception(std::runtime_error(text));
  }

  std::shared_ptr<eprosima::fastdds::dds::Subscriber> wrapSubscriber(eprosima::fastdds::dds::Subscriber* subscriber,
                                                                     const std::string& failureText) const {
    auto participant = m_participant;
    auto logger = m_logger;
    return std::shared_ptr<eprosima::fastdds::dds::Subscriber>(
        subscriber, [participant, logger, failureText](eprosima::fastdds::dds::Subscriber* s) {
          orv::dax::dds::deleteOffListenerThread(*participant, [participant, logger, failureText, s] {
            const auto code = participant->delete_subscriber(s);
            if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
              LOG4CPLUS_ERROR(logger, failureText << code());
            }
          });
        });
  }

  log4cplus::Logger m_logger;
  std::atomic<DdsEntityState> m_state{DdsEntityState::INITIALIZING};
  Uri m_uri;
  QoSList m_qos;
  int32_t m_deadline = 0;
  int32_t m_latency = 0;
  Dax::Properties m_properties;
  std::shared_ptr<eprosima::fastdds::dds::DomainParticipant> m_participant;
  std::list<InstancePublisher<T>*> m_instancePublishers;
  std::mutex m_mutex;
  std::string m_topicName;
  eprosima::fastdds::dds::TypeSupport m_typeSupport;

 private:
  static int32_t clampMs(int64_t ms) {
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
  }

  [[noreturn]] void failState(const char* text) const {
    const std::string message = std::string(text) + " Uri: " + m_uri.string();
    LOG4CPLUS_ERROR(m_logger, message);
    throw_exception(IllegalStateException(message));
  }
};

}  // namespace orv::dax::ps::internal
