// Most-recent-value subscriber of one DDS topic: a reader of its own keeps the last sample of
// each instance, and readMostRecent returns copies of those that carry data.
//
// Threads: no lock and no thread of its own; readMostRecent sleeps for its whole timeout on the
// calling thread and may run on several threads at once; close and destruction must not run
// while another thread is inside readMostRecent. Ownership: the factory returns it unwrapped,
// owned by the caller.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fastdds/dds/core/status/StatusMask.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/DdsListenerThread.h"
#include "dax/ps/DdsBasePubSub.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/dds/detail/DdsReaderTools.h"

namespace orv::dax::ps {

template <class T, class ST>
class MrvDdsSubscriber : public MrvSubscriber<T>, private internal::DdsBasePubSub<T, ST> {
  using Base = internal::DdsBasePubSub<T, ST>;
  using DdsType = typename ST::DdsType;
  using ReturnCode_t = eprosima::fastrtps::types::ReturnCode_t;

 public:
  MrvDdsSubscriber(const Uri& uri, const typename Base::QoSList& qos, const Dax::Properties& properties,
                   const std::shared_ptr<eprosima::fastdds::dds::DomainParticipant>& participant)
      : Base(uri, qos, properties, participant),
        m_logger(log4cplus::Logger::getInstance("daxDdsMrvSubscriber")),
        m_drops(m_logger, this->m_uri.string()) {
    m_topic = makeTopic();
    m_ddsSubscriber = this->createSubscriber();
    m_reader = makeReader();
    this->m_state.store(internal::DdsEntityState::INITIALIZED);
  }

  ~MrvDdsSubscriber() override { release(); }

  void close() override {
    if (this->m_state.load() == internal::DdsEntityState::CLOSED) {
      LOG4CPLUS_DEBUG(m_logger, "MrvSubscriber already closed");
      return;
    }
    release();
  }

  // Sleeps the whole timeout, then copies the held sample of every alive instance; the samples
  // stay in the reader for the next call. Samples without data (disposals) are skipped, and so
  // are those whose payload did not decode (counted and reported by a WARN entry).
  std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) override {
    this->checkState();
    if (timeout.count() < 0) {
      throw_exception(DaxException("Negative timeout given to Mrv subscriber readMostRecent. Uri:" +
                                   this->m_uri.string()));
    }
    if (timeout.count() > 0) std::this_thread::sleep_for(timeout);
    std::vector<std::shared_ptr<T>> result;
    dds::detail::SampleBatch<DdsType> batch(*m_reader);
    const ReturnCode_t code =
        batch.read(eprosima::fastdds::dds::LENGTH_UNLIMITED, eprosima::fastdds::dds::ALIVE_INSTANCE_STATE);
    m_drops.add(batch.dropped());
    if (code == ReturnCode_t::RETCODE_NO_DATA) return result;
    if (code != ReturnCode_t::RETCODE_OK) {
      const std::string text =
          "Read failed for Mrv dds subscriber. Uri:" + this->m_uri.string() + " code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << text);
      throw_exception(std::runtime_error(text));
    }
    for (int32_t i = 0; i < batch.size(); ++i) {
      if (batch.info(i).valid_data) result.push_back(dds::createDataEntityFrom<T, ST>(batch.sample(i)));
    }
    return result;
  }

 private:
  std::shared_ptr<eprosima::fastdds::dds::Topic> makeTopic() {
    return this->createTopic("Failed to delete topic for Mrv dds subscriber. Uri:" + this->m_uri.string());
  }

  std::shared_ptr<eprosima::fastdds::dds::DataReader> makeReader() {
    using namespace eprosima::fastdds::dds;
    DataReaderQos qos;
    qos.history().kind = KEEP_LAST_HISTORY_QOS;
    qos.history().depth = 1;
    qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
    DataReader* reader = m_ddsSubscriber->create_datareader(m_topic.get(), qos, nullptr, StatusMask::all());
    if (reader == nullptr) {
      this->failCreation("Failed to create data reader for Mrv dds subscriber. Uri:" + this->m_uri.string());
    }
    auto subscriber = m_ddsSubscriber;
    auto logger = m_logger;
    const std::string failureText = "Failed to delete datareader for Mrv dds subscriber. Uri:" + this->m_uri.string();
    return std::shared_ptr<DataReader>(reader, [subscriber, logger, failureText](DataReader* r) {
      orv::dax::dds::deleteOffListenerThread(*subscriber->get_participant(), [subscriber, logger, failureText, r] {
        const auto code = subscriber->delete_datareader(r);
        if (code != ReturnCode_t::RETCODE_OK) LOG4CPLUS_ERROR(logger, failureText << " code:" << code());
      });
    });
  }

  void release() {
    if (this->m_state.exchange(internal::DdsEntityState::CLOSED) == internal::DdsEntityState::CLOSED) return;
    m_reader.reset();
    m_topic.reset();
  }

  log4cplus::Logger m_logger;
  dds::detail::DecodeDrops m_drops;
  std::shared_ptr<eprosima::fastdds::dds::Topic> m_topic;
  std::shared_ptr<eprosima::fastdds::dds::Subscriber> m_ddsSubscriber;
  std::shared_ptr<eprosima::fastdds::dds::DataReader> m_reader;
};

// What the exported most-recent-value subscriber factory of a topic type does.
template <class T, class ST>
MrvSubscriber<T>* createDdsMrvSubscriber(const std::shared_ptr<DdsDax>& dax, const Uri& uri,
                                         const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                         const Dax::Properties& properties) {
  const Dax::Properties effective = dax->effectiveProperties(properties);
  return new MrvDdsSubscriber<T, ST>(uri, qos, effective, dax->getDomainParticipant(uri, effective));
}

}  // namespace orv::dax::ps
