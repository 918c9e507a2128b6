// Publisher of one DDS topic: writes the caller's own DDS sample, with or without a source
// timestamp, through a data writer of its own.
//
// Threads: publish takes no lock (the writer accepts concurrent writes); close and destruction
// must not run while another thread publishes. Lock order: the publisher's list mutex before an
// instance publisher's mutex. Deleters run on whichever thread lets go of the last owner and may
// block up to "dds.wait_for_ack.timeout_ms" (default 5000, negative as 0) per wait while
// acknowledgements are awaited: the writer's at close, the DDS publisher's at destruction. Inside
// a callback of the participant they run on the back-end's deletion thread instead, and making a
// publisher or an instance publisher there raises (dax/DdsListenerThread.h).
// Ownership: the factory returns a DdsPublisherDelegator (a ForwardingPublisher) the caller owns;
// the DdsPublisher lives as long as the delegator or an instance publisher made from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/DdsListenerThread.h"
#include "dax/util/DaxUtil.h"
#include "dax/ps/DdsBasePubSub.h"
#include "dax/ps/ForwardingPublisher.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/dds/DdsDefaultQos.h"

namespace orv::dax::ps {

namespace dds::detail {

// A given source timestamp as the writer takes it; an unusable one raises before anything is written.
inline eprosima::fastrtps::Time_t sourceTime(const double* seconds) {
  if (seconds == nullptr) return eprosima::fastrtps::Time_t();
  const auto time = util::dds::toSourceTime(*seconds);
  return eprosima::fastrtps::Time_t(time.seconds, time.nanosec);
}

inline int64_t ackTimeoutMs(const Dax::Properties& properties) {
  return util::dds::clampMillis(util::readInteger(properties, orv::dax::dds::properties::waitForAckTimeoutMs));
}

inline const eprosima::fastdds::dds::DomainParticipant& participantOf(const eprosima::fastdds::dds::Publisher& owner) {
  return *owner.get_participant();
}
inline const eprosima::fastdds::dds::DomainParticipant& participantOf(
    const eprosima::fastdds::dds::DomainParticipant& owner) {
  return owner;
}

// Shares a DDS publisher or writer whose release first waits for its acknowledgements (when
// ackTimeoutMs > 0; a failed wait is a WARN entry), then deletes it through its owner. Inside a
// callback of the participant both happen on the back-end's deletion thread: the acknowledgements
// come in on the very thread that runs the callback.
template <class Entity, class Owner>
std::shared_ptr<Entity> releasedAfterAcks(Entity* entity, std::shared_ptr<Owner> owner,
                                          eprosima::fastrtps::types::ReturnCode_t (Owner::*remove)(const Entity*),
                                          int64_t ackTimeoutMs, log4cplus::Logger logger, const char* waitFailureText,
                                          const char* deleteFailureText) {
  using eprosima::fastrtps::types::ReturnCode_t;
  return std::shared_ptr<Entity>(entity, [=](Entity* e) {
    orv::dax::dds::deleteOffListenerThread(participantOf(*owner), [=] {
      if (ackTimeoutMs > 0) {
        const ReturnCode_t code = e->wait_for_acknowledgments(toDuration(ackTimeoutMs));
        if (code != ReturnCode_t::RETCODE_OK) LOG4CPLUS_WARN(logger, waitFailureText << " code:" << code());
      }
      const ReturnCode_t code = ((*owner).*remove)(e);
      if (code != ReturnCode_t::RETCODE_OK) LOG4CPLUS_ERROR(logger, deleteFailureText << " code:" << code());
    });
  });
}

inline std::shared_ptr<eprosima::fastdds::dds::Publisher> wrapDdsPublisher(
    eprosima::fastdds::dds::Publisher* publisher,
    std::shared_ptr<eprosima::fastdds::dds::DomainParticipant> participant, int64_t ackTimeoutMs,
    log4cplus::Logger logger, const char* waitFailureText) {
  return releasedAfterAcks(publisher, std::move(participant),
                           &eprosima::fastdds::dds::DomainParticipant::delete_publisher, ackTimeoutMs,
                           std::move(logger), waitFailureText, "Failed to delete publisher");
}

inline std::shared_ptr<eprosima::fastdds::dds::DataWriter> wrapWriter(
    eprosima::fastdds::dds::DataWriter* writer, std::shared_ptr<eprosima::fastdds::dds::Publisher> publisher,
    int64_t ackTimeoutMs, log4cplus::Logger logger, const char* waitFailureText) {
  return releasedAfterAcks(writer, std::move(publisher), &eprosima::fastdds::dds::Publisher::delete_datawriter,
                           ackTimeoutMs, std::move(logger), waitFailureText, "Failed to delete data writer");
}

}  // namespace dds::detail

template <class T, class ST>
class InstanceDdsPublisher;

template <class T, class ST>
class DdsPublisher : public internal::DdsBasePubSub<T, ST>,
                     public Publisher<T>,
                     public std::enable_shared_from_this<DdsPublisher<T, ST>> {
  using Base = internal::DdsBasePubSub<T, ST>;
  friend class InstanceDdsPublisher<T, ST>;

 public:
  DdsPublisher(const Uri& uri, const typename Base::QoSList& qos, const Dax::Properties& properties,
               const std::shared_ptr<DdsDax>& dax)
      : Base(uri, qos, properties, dax->getDomainParticipant(uri, properties)),
        m_logger(log4cplus::Logger::getInstance("daxDdsPublisher")),
        m_ackTimeout(dds::detail::ackTimeoutMs(properties)),
        m_dax(dax) {
    createDdsEntities();
    LOG4CPLUS_TRACE(m_logger, "Publisher for " << this->m_uri.string() << " created");
  }

  ~DdsPublisher() override { close(); }

  std::shared_ptr<Dax> getDax() const override { return m_dax; }

  std::shared_ptr<T> createDataEntity() override {
    this->checkState();
    return dds::createDataEntityInternal<T, ST>();
  }

  void publish(const T& data, const std::chrono::milliseconds& timeout) override { write(nullptr, data, timeout); }

  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    write(&sourceTimestamp, data, timeout);
  }

  // The instance publisher shares this publisher and writes through a writer of its own.
  std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) override;

  void close() override {
    if (this->m_state.load() == internal::DdsEntityState::CLOSED) return;
    {
      std::lock_guard<std::mutex> lock(this->m_mutex);
      for (InstancePublisher<T>* instance : this->m_instancePublishers) instance->close();
    }
    m_writer.reset();
    m_topic.reset();
    this->m_state.store(internal::DdsEntityState::CLOSED);
  }

 private:
  // Topic, DDS publisher and writer; the publisher is usable afterwards.
  void createDdsEntities() {
    m_topic = this->createTopic("Failed to delete topic for dds publisher");
    m_ddsPublisher = dds::detail::wrapDdsPublisher(this->createPublisher(), this->m_participant, m_ackTimeout,
                                                   m_logger, "Publisher waiting for acknowledgment failed");
    m_writer = dds::detail::wrapWriter(createWriter(*m_ddsPublisher, *m_topic), m_ddsPublisher, m_ackTimeout, m_logger,
                                       "Writer waiting for acknowledgment failed");
    this->m_state.store(internal::DdsEntityState::INITIALIZED);
  }

  // A writer on the given DDS publisher: the fixed QoS, or the data-writer profile.
  eprosima::fastdds::dds::DataWriter* createWriter(eprosima::fastdds::dds::Publisher& publisher,
                                                  eprosima::fastdds::dds::Topic& topic) const {
    if (this->getQosLibraryName() != nullptr) {
      const std::string profile = this->profileName(ProfileType::DATA_WRITER);
      auto* writer = publisher.create_datawriter_with_profile(&topic, profile, nullptr);
      if (writer == nullptr) this->failCreation("Failed to create writer with profile:" + profile);
      return writer;
    }
    const auto qos = dds::defaultWriterQos(Base::getDeadlineAndLatencyDuration(this->m_qos).second);
    auto* writer = publisher.create_datawriter(&topic, qos, nullptr);
    if (writer == nullptr) this->failCreation("Failed to create writer");
    return writer;
  }

  void write(const double* sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) {
    using eprosima::fastrtps::types::ReturnCode_t;
    this->checkState();
    if (timeout.count() < 0) {
      throw_exception(DaxException("Negative timeout given to publish Uri:" + this->m_uri.string()));
    }
    const eprosima::fastrtps::Time_t stamp = dds::detail::sourceTime(sourceTimestamp);
    auto* sample = const_cast<ST&>(dds::obtainImpl<T, ST>(data, m_logger)).getDdsSample();
    const ReturnCode_t code =
        sourceTimestamp == nullptr
            ? m_writer->write(sample, eprosima::fastrtps::rtps::c_InstanceHandle_Unknown)
            : m_writer->write_w_timestamp(sample, eprosima::fastrtps::rtps::c_InstanceHandle_Unknown, stamp);
    if (code != ReturnCode_t::RETCODE_OK) {
      const std::string text =
          "Writer failed to write for dds publisher Uri:" + this->m_uri.string() + " code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << text);
      throw_exception(std::runtime_error(text));
    }
  }

  log4cplus::Logger m_logger;
  int64_t m_ackTimeout;
  std::shared_ptr<eprosima::fastdds::dds::Topic> m_topic;
  std::shared_ptr<eprosima::fastdds::dds::Publisher> m_ddsPublisher;
  std::shared_ptr<eprosima::fastdds::dds::DataWriter> m_writer;
  std::shared_ptr<Dax> m_dax;
};

// Writes one registered instance through a writer of its own. Keyless topic types register no
// instance, so for them creation always ends with "Key instance not created".
template <class T, class ST>
class InstanceDdsPublisher : public InstancePublisher<T> {
 public:
  InstanceDdsPublisher(std::shared_ptr<DdsPublisher<T, ST>> publisher, const T& instance, int64_t ackTimeout)
      : m_logger(log4cplus::Logger::getInstance("daxDdsInstancePublisher")),
        m_publisher(std::move(publisher)),
        m_ackTimeout(ackTimeout) {
    createDdsEntities(instance);
  }

  ~InstanceDdsPublisher() override {
    close();
    std::lock_guard<std::mutex> lock(m_publisher->m_mutex);
    m_publisher->m_instancePublishers.remove(this);
  }

  std::shared_ptr<T> createDataEntity() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkOpen();
    auto entity = dds::createDataEntityInternal<T, ST>();
    const auto code = m_writer->get_key_value(static_cast<ST&>(*entity).getDdsSample(), m_instanceHandle);
    if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
      const std::string text = "Getting instance key failed code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << text);
      throw_exception(std::runtime_error(text));
    }
    return entity;
  }

  std::shared_ptr<Dax> getDax() const override { return m_publisher->getDax(); }

  void publish(const T& data, const std::chrono::milliseconds& timeout) override { write(nullptr, data, timeout); }

  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    write(&sourceTimestamp, data, timeout);
  }

  void close() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return;
    m_writer.reset();
    m_topic.reset();
    m_closed = true;
  }

 private:
  // Topic, a DDS publisher and a writer of its own, and the instance registered on that writer.
  void createDdsEntities(const T& instance) {
    orv::dax::dds::failIfOnListenerThread(*m_publisher->m_participant, m_publisher->uri().string());
    m_topic = m_publisher->createTopic("Failed to delete topic for dds publisher");
    m_ddsPublisher =
        dds::detail::wrapDdsPublisher(m_publisher->createPublisher(), m_publisher->m_participant, m_ackTimeout,
                                      m_logger, "Instance publisher waiting for acknowledgment failed");
    m_writer = dds::detail::wrapWriter(m_publisher->createWriter(*m_ddsPublisher, *m_topic), m_ddsPublisher,
                                       m_ackTimeout, m_logger, "Instance writer waiting for acknowledgment failed");
    auto* key = const_cast<ST&>(dds::obtainImpl<T, ST>(instance, m_logger)).getDdsSample();
    m_instanceHandle = m_writer->register_instance(key);
    if (m_instanceHandle == eprosima::fastrtps::rtps::c_InstanceHandle_Unknown) {
      static const char* const kText = "Key instance not created";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(IllegalStateException(kText));
    }
  }

  void checkOpen() const {
    if (m_closed) {
      static const char* const kText = "InstancePublisher already closed";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(IllegalStateException(kText));
    }
  }

  void write(const double* sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) {
    using eprosima::fastrtps::types::ReturnCode_t;
    std::lock_guard<std::mutex> lock(m_mutex);
    checkOpen();
    if (timeout.count() < 0) throw_exception(DaxException("Negative timeout given to publish instance"));
    const eprosima::fastrtps::Time_t stamp = dds::detail::sourceTime(sourceTimestamp);
    auto* sample = const_cast<ST&>(dds::obtainImpl<T, ST>(data, m_logger)).getDdsSample();
    const ReturnCode_t code = sourceTimestamp == nullptr ? m_writer->write(sample, m_instanceHandle)
                                                         : m_writer->write_w_timestamp(sample, m_instanceHandle, stamp);
    if (code != ReturnCode_t::RETCODE_OK) {
      const std::string text = "Publish failed code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << text);
      throw_exception(IllegalStateException(text));
    }
  }

  log4cplus::Logger m_logger;
  std::shared_ptr<DdsPublisher<T, ST>> m_publisher;
  std::shared_ptr<eprosima::fastdds::dds::Topic> m_topic;
  std::shared_ptr<eprosima::fastdds::dds::Publisher> m_ddsPublisher;
  std::shared_ptr<eprosima::fastdds::dds::DataWriter> m_writer;
  eprosima::fastrtps::rtps::InstanceHandle_t m_instanceHandle;
  bool m_closed = false;
  mutable std::mutex m_mutex;
  int64_t m_ackTimeout;
};

template <class T, class ST>
std::unique_ptr<InstancePublisher<T>> DdsPublisher<T, ST>::createInstancePublisher(const T& instance) {
  this->checkState();
  auto instancePublisher = std::make_unique<InstanceDdsPublisher<T, ST>>(this->shared_from_this(), instance,
                                                                         m_ackTimeout);
  std::lock_guard<std::mutex> lock(this->m_mutex);
  this->m_instancePublishers.push_back(instancePublisher.get());
  return instancePublisher;
}

// The publisher the caller owns; everything is the shared DdsPublisher's.
template <class T, class ST>
using DdsPublisherDelegator = ForwardingPublisher<T, DdsPublisher<T, ST>>;

// What the exported publisher factory of a topic type does.
template <class T, class ST>
Publisher<T>* createDdsPublisher(const std::shared_ptr<DdsDax>& dax, const Uri& uri,
                                 const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties) {
  const Dax::Properties effective = dax->effectiveProperties(properties);
  auto publisher = std::make_shared<DdsPublisher<T, ST>>(uri, qos, effective, dax);
  return new DdsPublisherDelegator<T, ST>(std::move(publisher));
}

}  // namespace orv::dax::ps
