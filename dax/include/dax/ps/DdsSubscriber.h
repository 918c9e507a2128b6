// Subscriber of one DDS topic: copies of waiting samples (read), samples lent by the reader
// (loanedRead), data events (readDataEvents) and subscriptions (subscribe, poll, subscribeAsync).
//
// Samples are copied out of the reader (loanedRead alone borrows one): a payload that does not
// decode is dropped, never delivered, counted, and reported by a WARN entry at most every 10 s.
// Threads: the reads go straight to the DDS reader and may run on several threads; they compete
// for samples with poll and with the listener dispatch (each sample goes to its first taker).
// Waits: read(0) and readDataEvents without limit or timeout take what the reader holds when
// called (at most its history), not what arrives meanwhile; readDataEvents and poll sleep on a
// wait set in slices of at most 100 ms and return up to about 100 ms after their deadline (wall
// clock) however fast samples arrive; readDataEvents with a limit and no timeout waits until that
// many events arrived. close and destruction must not run while another thread reads.
// Ownership: the factory returns a DdsSubscriberDelegator the caller owns; the subscriber object
// lives while the delegator, a loaned entity or a subscription handle holds it. A loaned entity
// also holds the DDS reader (and the reader its topic), so its loan can go back after close.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/core/status/StatusMask.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/dds/subscriber/qos/SubscriberQos.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/DdsListenerThread.h"
#include "dax/ps/DdsBasePubSub.h"
#include "dax/ps/DdsDataEvent.h"
#include "dax/ps/DdsSubscription.h"
#include "dax/ps/ForwardingSubscriber.h"
#include "dax/ps/LoanedDataEntity.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/dds/DdsDefaultQos.h"
#include "dax/ps/dds/detail/DdsReaderTools.h"

namespace orv::dax::ps {

namespace dds::detail {

// Deletes a reader through its DDS subscriber (off the listener thread inside a callback of the
// participant); keeps what must outlive every callback of the reader (its listener) until the
// reader is gone. It also holds the reader's topic and lets go of it right after the reader: a
// loan can keep the reader past the subscriber's close, and a topic deleted while its reader
// lives stays in the participant for good.
struct ReaderDeleter {
  std::shared_ptr<eprosima::fastdds::dds::Subscriber> subscriber;
  log4cplus::Logger logger;
  const char* failureText;
  std::shared_ptr<void> keepAlive;
  std::shared_ptr<eprosima::fastdds::dds::Topic> topic;

  void operator()(eprosima::fastdds::dds::DataReader* reader) {
    orv::dax::dds::deleteOffListenerThread(
        *subscriber->get_participant(),
        [subscriber = subscriber, logger = logger, failureText = failureText, keepAlive = std::move(keepAlive),
         topic = std::move(topic), reader]() mutable {
          const auto code = subscriber->delete_datareader(reader);
          if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
            LOG4CPLUS_ERROR(logger, failureText << " code:" << code());
          }
          topic.reset();
        });
  }
};

}  // namespace dds::detail

template <class T, class ST>
class DdsSubscriber : public std::enable_shared_from_this<DdsSubscriber<T, ST>>,
                      public Subscriber<T>,
                      private internal::DdsBasePubSub<T, ST> {
  using Base = internal::DdsBasePubSub<T, ST>;
  using DdsType = typename ST::DdsType;
  using Batch = dds::detail::SampleBatch<DdsType>;
  using Events = std::vector<std::shared_ptr<DataEvent<T>>>;
  using Clock = std::chrono::system_clock;
  using ReturnCode_t = eprosima::fastrtps::types::ReturnCode_t;

  static constexpr int64_t kSliceMs = 100;

 public:
  using Listener = typename Subscriber<T>::Listener;
  using Notifier = typename Subscriber<T>::Notifier;

  // One sample lent by the reader; the loan goes back at close or destruction, once.
  class DdsLoanedDataEntity : public LoanedDataEntity<T> {
   public:
    DdsLoanedDataEntity(std::shared_ptr<DdsSubscriber> owner, std::shared_ptr<eprosima::fastdds::dds::DataReader> reader)
        : m_owner(std::move(owner)), m_reader(std::move(reader)) {}

    ~DdsLoanedDataEntity() override {
      if (!m_closed && m_loaned) {
        try {
          returnLoan();
        } catch (const std::exception&) {
          // Logged by returnLoan.
        }
      }
      m_data.reset();
    }

    T& getData() override { return *m_data; }

    void close() override {
      if (m_closed) return;
      if (m_loaned) returnLoan();
      m_closed = true;
    }

    // Takes one sample on loan (max_samples 1) into the entity; `take` makes the call. A sample
    // whose payload failed to decode is given back at once and counted in `undecodable`.
    template <class Take>
    ReturnCode_t lend(Take&& take, uint64_t& undecodable) {
      uint64_t& failures = icd::dds::decodeFailuresOfThisThread();
      for (;;) {
        const uint64_t before = failures;
        const ReturnCode_t code = take(m_samples, m_infos);
        if (code != ReturnCode_t::RETCODE_OK) return code;
        m_loaned = true;
        if (failures == before) return code;
        // A loan hands out a slot whose decoding failed as valid data: never show it.
        undecodable += failures - before;
        returnLoan();
      }
    }

    eprosima::fastdds::dds::SampleInfoSeq& infos() { return m_infos; }
    void selectSample(std::size_t index) { m_data = std::make_unique<ST>(&m_samples[index]); }

   private:
    // Only a loan that the reader made goes back: Fast DDS 2.9 answers the return of
    // sequences it never lent with RETCODE_PRECONDITION_NOT_MET.
    void returnLoan() {
      m_data.reset();
      m_owner->returnLoan(*m_reader, m_samples, m_infos);
      m_loaned = false;
    }

    eprosima::fastdds::dds::LoanableSequence<DdsType> m_samples;
    eprosima::fastdds::dds::SampleInfoSeq m_infos;
    std::shared_ptr<DdsSubscriber> m_owner;
    std::shared_ptr<eprosima::fastdds::dds::DataReader> m_reader;
    std::unique_ptr<ST> m_data;
    bool m_loaned = false;
    bool m_closed = false;
  };

  DdsSubscriber(const Uri& uri, const typename Base::QoSList& qos, const Dax::Properties& properties,
                const std::shared_ptr<eprosima::fastdds::dds::DomainParticipant>& participant)
      : Base(uri, qos, properties, participant),
        m_logger(log4cplus::Logger::getInstance("daxDdsSubscriber")),
        m_drops(std::make_shared<dds::detail::DecodeDrops>(m_logger, this->m_uri.string())) {
    m_topic = this->createTopic("Failed to delete topic for dds subscriber Uri:" + this->m_uri.string());
    createReader();
    m_manager = std::make_shared<SubscriptionManager<T, ST>>(this->m_participant, *m_reader,
                                                             static_cast<Subscriber<T>&>(*this),
                                                             static_cast<const Base&>(*this), m_drops);
    std::get_deleter<dds::detail::ReaderDeleter>(m_reader)->keepAlive = m_manager->attach();
    this->m_state.store(internal::DdsEntityState::INITIALIZED);
    LOG4CPLUS_TRACE(m_logger, "Subscriber for " << this->m_uri.string() << " created");
  }

  ~DdsSubscriber() override { release(); }

  std::shared_ptr<T> createDataEntity() override {
    this->checkState();
    return dds::createDataEntityInternal<T, ST>();
  }

  void close() override {
    if (this->m_state.load() == internal::DdsEntityState::CLOSED) {
      LOG4CPLUS_DEBUG(m_logger, "Subscriber already closed");
      return;
    }
    release();
  }

  // Takes up to maxCount samples (0: those the reader holds when called, not those arriving
  // meanwhile) and returns copies of the usable ones.
  std::vector<std::shared_ptr<T>> read(std::size_t maxCount) override {
    this->checkState();
    std::vector<std::shared_ptr<T>> result;
    Batch batch(*m_reader);
    const std::size_t bound = maxCount == 0 ? dds::detail::unreadCount(*m_reader) : maxCount;
    std::size_t taken = 0;
    do {
      const ReturnCode_t code = takeInto(batch, maxCount == 0 ? 0 : maxCount - taken);
      if (code == ReturnCode_t::RETCODE_NO_DATA) break;
      if (code != ReturnCode_t::RETCODE_OK) failCode("Reader take failed for dds subscriber.", code);
      for (int32_t i = 0; i < batch.size(); ++i) {
        if (usable(batch.info(i))) result.push_back(dds::createDataEntityFrom<T, ST>(batch.sample(i)));
      }
      taken += static_cast<std::size_t>(batch.size()) + batch.dropped();
    } while (taken < bound);
    return result;
  }

  std::shared_ptr<T> readInstance(const T& instance) override {
    this->checkState();
    const auto handle = lookupInstance(instance);
    if (handle == eprosima::fastrtps::rtps::c_InstanceHandle_Unknown) return nullptr;
    Batch batch(*m_reader, 1);
    const ReturnCode_t code = batch.takeInstance(1, handle);
    m_drops->add(batch.dropped());
    if (code == ReturnCode_t::RETCODE_NO_DATA) return nullptr;
    if (code != ReturnCode_t::RETCODE_OK) failCode("Reader take failed for dds subscriber's readInstance.", code);
    for (int32_t i = 0; i < batch.size(); ++i) {
      if (usable(batch.info(i))) return dds::createDataEntityFrom<T, ST>(batch.sample(i));
    }
    return nullptr;
  }

  bool readInstance(const T& instance, T& target) override {
    this->checkState();
    const std::shared_ptr<T> found = readInstance(instance);
    if (!found) return false;
    target = *found;
    return true;
  }

  std::shared_ptr<LoanedDataEntity<T>> loanedRead() override {
    this->checkState();
    auto entity = std::make_shared<DdsLoanedDataEntity>(this->shared_from_this(), m_reader);
    const auto take = [this](auto& data, auto& infos) { return m_reader->take(data, infos, 1); };
    return lend(entity, take, "Reader take failed for dds subscriber's loanedRead.");
  }

  std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) override {
    this->checkState();
    auto entity = std::make_shared<DdsLoanedDataEntity>(this->shared_from_this(), m_reader);
    const auto handle = lookupInstance(instance);
    if (handle == eprosima::fastrtps::rtps::c_InstanceHandle_Unknown) return nullptr;
    const auto take = [this, &handle](auto& data, auto& infos) {
      return m_reader->take_instance(data, infos, 1, handle);
    };
    return lend(entity, take, "Reader take failed for dds subscriber's loanedReadInstance.");
  }

  std::size_t readDataEvents(const DataEventFilter<T>& filter, Events& events, std::size_t limit,
                             const std::chrono::milliseconds& timeout) override {
    this->checkState();
    if (timeout.count() < 0) {
      throw_exception(DaxException("Negative timeout given to readDataEvents. Uri:" + this->m_uri.string()));
    }
    if (limit == 0) {
      return timeout.count() == 0 ? readDataEventsCache(filter, events)
                                  : readDataEventsUntilTimeout(filter, events, timeout);
    }
    return timeout.count() == 0 ? readDataEventsUntilEventCountLimit(filter, events, limit)
                                : readDataEventsUntilEventCountLimitOrTimeout(filter, events, limit, timeout);
  }

  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener listener) override {
    this->checkState();
    return m_manager->subscribe(filter, std::move(listener), this->shared_from_this());
  }

  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) override {
    this->checkState();
    return m_manager->subscribeAsync(filter, std::move(listener), this->shared_from_this());
  }

  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) override {
    this->checkState();
    return m_manager->subscribeAsyncWithNotifier(filter, std::move(notifier), this->shared_from_this());
  }

  // Delivers polled samples to the synchronous subscriptions until the deadline; answers how
  // many samples it took (matched or not). The limit caps each take, not the total.
  std::size_t poll(std::size_t limit, const std::chrono::milliseconds& timeout) override {
    this->checkState();
    if (timeout.count() < 0) throw_exception(DaxException("Negative timeout given to poll. Uri:" + this->m_uri.string()));
    const std::shared_ptr<SubscriptionManager<T, ST>> manager = m_manager;
    const std::shared_ptr<eprosima::fastdds::dds::DataReader> reader = m_reader;
    dds::detail::ReadWait wait(*reader, this->m_uri.string(), m_logger,
                               {"Wait set wait error.", true, "Delete read condition failed", " code:"});
    const auto deadline = Clock::now() + timeout;
    std::size_t taken = 0;
    Batch batch(*reader);
    while (Clock::now() < deadline) {
      if (!wait.wait(kSliceMs)) continue;
      const ReturnCode_t code = batch.take(dds::detail::toSampleCount(limit));
      m_drops->add(batch.dropped());
      taken += batch.dropped();
      if (code == ReturnCode_t::RETCODE_NO_DATA) continue;
      if (code != ReturnCode_t::RETCODE_OK) failCode("Reader take failed in poll.", code);
      manager->dispatchSync(batch);
      taken += static_cast<std::size_t>(batch.size());
    }
    return taken;
  }

  // The read filter rule of the data events (DdsDataEvent.h) under the subscriber's name for it.
  static bool matchesReadFilter(const DdsType& /*sample*/, const eprosima::fastdds::dds::SampleInfo& info,
                                const DataEventFilter<T>& filter) {
    return dds::matchesReadFilter(info, filter);
  }

  // The instance handle of the instance's key; raises for every keyless type.
  eprosima::fastrtps::rtps::InstanceHandle_t lookupInstance(const T& instance) {
    const ST& impl = dds::obtainImpl<T, ST>(instance, m_logger);
    typename Base::TypeSupportClass typeSupport;
    eprosima::fastrtps::rtps::InstanceHandle_t handle;
    if (!typeSupport.getKey(const_cast<ST&>(impl).getDdsSample(), &handle, false)) {
      static const char* const kText = "Lookup instance key failed code:0";
      LOG4CPLUS_ERROR(m_logger, "errMsg:" << kText);
      throw_exception(std::runtime_error(kText));
    }
    return handle;
  }

  void returnLoan(eprosima::fastdds::dds::DataReader& reader, eprosima::fastdds::dds::LoanableSequence<DdsType>& data,
                  eprosima::fastdds::dds::SampleInfoSeq& infos) {
    const ReturnCode_t code = reader.return_loan(data, infos);
    if (code != ReturnCode_t::RETCODE_OK) {
      failCode("Failed to return loan back to middle-layer.", code);
    }
  }

 private:
  void createReader() {
    using namespace eprosima::fastdds::dds;
    eprosima::fastdds::dds::Subscriber* subscriber = nullptr;
    const bool profileMode = this->getQosLibraryName() != nullptr;
    const std::string subscriberProfile = profileMode ? this->profileName(ProfileType::SUBSCRIBER) : std::string();
    if (profileMode) {
      subscriber = this->m_participant->create_subscriber_with_profile(subscriberProfile, nullptr, StatusMask::all());
      if (subscriber == nullptr) this->failCreation("Failed to create subscriber with profile:" + subscriberProfile);
    } else {
      subscriber = this->m_participant->create_subscriber(SubscriberQos(), nullptr, StatusMask::all());
      if (subscriber == nullptr) this->failCreation("Failed to create subscriber");
    }
    m_ddsSubscriber = this->wrapSubscriber(subscriber, "Failed to delete a DDS subscriber for dds subscriber code:");
    DataReader* reader = nullptr;
    if (profileMode) {
      const std::string profile = this->profileName(ProfileType::DATA_READER);
      reader = m_ddsSubscriber->create_datareader_with_profile(m_topic.get(), profile, nullptr, StatusMask::all());
      if (reader == nullptr) this->failCreation("Failed to create reader with profile:" + profile);
    } else {
      const auto qos = dds::defaultReaderQos(Base::getDeadlineAndLatencyDuration(this->m_qos).second);
      reader = m_ddsSubscriber->create_datareader(m_topic.get(), qos, nullptr, StatusMask::all());
      if (reader == nullptr) this->failCreation("Failed to create reader");
    }
    m_reader = std::shared_ptr<DataReader>(
        reader, dds::detail::ReaderDeleter{m_ddsSubscriber, m_logger,
                                           "Failed to delete a DDS data reader for dds subscriber", nullptr, m_topic});
  }

  // Detaches the subscriptions, then lets go of the reader (loaned entities may still hold it)
  // and the topic.
  void release() {
    if (this->m_state.exchange(internal::DdsEntityState::CLOSED) == internal::DdsEntityState::CLOSED) return;
    if (m_manager) m_manager->detach();
    m_manager.reset();
    m_reader.reset();
    m_topic.reset();
  }

  bool usable(const eprosima::fastdds::dds::SampleInfo& info) const {
    return info.valid_data && !this->isQosExceeded(info);
  }

  // Takes at most `wanted` samples (0: a full batch) and counts what did not decode.
  ReturnCode_t takeInto(Batch& batch, std::size_t wanted) {
    const ReturnCode_t code = batch.take(wanted == 0 ? eprosima::fastdds::dds::LENGTH_UNLIMITED
                                                     : dds::detail::toSampleCount(wanted));
    m_drops->add(batch.dropped());
    return code;
  }

  template <class Take>
  std::shared_ptr<LoanedDataEntity<T>> lend(const std::shared_ptr<DdsLoanedDataEntity>& entity, Take&& take,
                                            const char* failureText) {
    uint64_t undecodable = 0;
    const ReturnCode_t code = entity->lend(take, undecodable);
    m_drops->add(undecodable);
    if (code == ReturnCode_t::RETCODE_NO_DATA) return nullptr;
    if (code != ReturnCode_t::RETCODE_OK) failCode(failureText, code);
    for (int32_t i = 0; i < static_cast<int32_t>(entity->infos().length()); ++i) {
      if (usable(entity->infos()[i])) {
        entity->selectSample(static_cast<std::size_t>(i));
        return entity;
      }
    }
    return nullptr;
  }

  [[noreturn]] void failCode(const char* text, const ReturnCode_t& code) const {
    const std::string message =
        std::string(text) + " Uri:" + this->m_uri.string() + " code:" + dds::detail::codeText(code);
    LOG4CPLUS_ERROR(m_logger, "errMsg:" << message);
    throw_exception(std::runtime_error(message));
  }

  // Appends events for the usable samples of a batch that pass the read filter, at most
  // `wanted` of them when wanted is not null (lowered as they are appended).
  std::size_t process(Batch& batch, const DataEventFilter<T>& filter, Events& events, std::size_t* wanted) {
    std::size_t added = 0;
    for (int32_t i = 0; i < batch.size() && (wanted == nullptr || *wanted > 0); ++i) {
      const auto& info = batch.info(i);
      if (!usable(info) || !dds::matchesReadFilter(info, filter)) continue;
      events.push_back(std::make_shared<DdsDataEvent<T>>(dds::detail::sourceSeconds(info), true,
                                                         dds::createDataEntityFrom<T, ST>(batch.sample(i)),
                                                         filter.getInstanceState(), UPDATED));
      ++added;
      if (wanted != nullptr) --*wanted;
    }
    return added;
  }

  // Takes and processes one batch; false when the reader had nothing usable.
  bool takeBatch(Batch& batch, const DataEventFilter<T>& filter, Events& events, const char* failureText,
                 std::size_t& added, std::size_t& taken) {
    const ReturnCode_t code = takeInto(batch, 0);
    taken += batch.dropped();
    if (code == ReturnCode_t::RETCODE_NO_DATA) return false;
    if (code != ReturnCode_t::RETCODE_OK) failCode(failureText, code);
    added += process(batch, filter, events, nullptr);
    taken += static_cast<std::size_t>(batch.size());
    return true;
  }

  // What the reader holds when called, past the per-call cap of the reader; samples arriving
  // meanwhile are left for the next call.
  std::size_t readDataEventsCache(const DataEventFilter<T>& filter, Events& events) {
    Batch batch(*m_reader);
    const std::size_t bound = dds::detail::unreadCount(*m_reader);
    std::size_t added = 0;
    std::size_t taken = 0;
    do {
      if (!takeBatch(batch, filter, events, "Reader take failed for dds subscriber's readDataEventsCache.", added,
                     taken)) {
        break;
      }
    } while (taken < bound);
    return added;
  }

  std::size_t readDataEventsUntilTimeout(const DataEventFilter<T>& filter, Events& events,
                                         const std::chrono::milliseconds& timeout) {
    dds::detail::ReadWait wait(*m_reader, this->m_uri.string(), m_logger,
                               {"Wait set wait error.", true, "Delete read condition failed", " code:"});
    const auto deadline = Clock::now() + timeout;
    Batch batch(*m_reader);
    std::size_t added = 0;
    std::size_t taken = 0;
    // One batch per turn, so samples arriving without pause cannot hold the call past its deadline.
    for (;;) {
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (remaining < 0) return added;
      if (wait.wait(std::max<int64_t>(remaining, kSliceMs))) {
        takeBatch(batch, filter, events, "Reader take failed in readDataEventsUntilTimeout.", added, taken);
      }
    }
  }

  // Waits in slices until `limit` events were appended, or (with a timeout) the deadline passed.
  std::size_t gather(const DataEventFilter<T>& filter, Events& events, std::size_t limit,
                     const std::chrono::milliseconds* timeout, const char* failureText,
                     const dds::detail::ReadWaitTexts& texts) {
    dds::detail::ReadWait wait(*m_reader, this->m_uri.string(), m_logger, texts);
    const auto deadline = timeout != nullptr ? Clock::now() + *timeout : Clock::time_point::max();
    std::size_t wanted = limit;
    Batch batch(*m_reader);
    for (;;) {
      if (timeout != nullptr && Clock::now() >= deadline) return limit - wanted;
      if (!wait.wait(kSliceMs)) continue;
      const ReturnCode_t code = takeInto(batch, wanted);
      if (code == ReturnCode_t::RETCODE_NO_DATA) continue;
      if (code != ReturnCode_t::RETCODE_OK) failCode(failureText, code);
      process(batch, filter, events, &wanted);
      if (wanted == 0) return limit;
    }
  }

  std::size_t readDataEventsUntilEventCountLimit(const DataEventFilter<T>& filter, Events& events, std::size_t limit) {
    return gather(filter, events, limit, nullptr,
                  "Reader take failed for dds subscriber's readDataEventsUntilEventCountLimit.",
                  {"Wait set wait error.", true, "Delete read condition failed", " code:"});
  }

  std::size_t readDataEventsUntilEventCountLimitOrTimeout(const DataEventFilter<T>& filter, Events& events,
                                                          std::size_t limit, const std::chrono::milliseconds& timeout) {
    return gather(filter, events, limit, &timeout,
                  "Reader take failed for dds subscriber's readDataEventsUntilEventCountLimitOrTimeout.",
                  {"Wait set wait error.", false, "Deleting read condition failed", " code"});
  }

  log4cplus::Logger m_logger;
  std::shared_ptr<eprosima::fastdds::dds::Topic> m_topic;
  std::shared_ptr<eprosima::fastdds::dds::Subscriber> m_ddsSubscriber;
  std::shared_ptr<eprosima::fastdds::dds::DataReader> m_reader;
  std::shared_ptr<dds::detail::DecodeDrops> m_drops;
  std::shared_ptr<SubscriptionManager<T, ST>> m_manager;
};

// The subscriber the caller owns; destroying it does not close the subscriber, which closes
// itself when its last holder lets go.
template <class T, class ST>
using DdsSubscriberDelegator = ForwardingSubscriber<T, DdsSubscriber<T, ST>>;

// What the exported subscriber factory of a topic type does.
template <class T, class ST>
Subscriber<T>* createDdsSubscriber(const std::shared_ptr<DdsDax>& dax, const Uri& uri,
                                   const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                   const Dax::Properties& properties) {
  const Dax::Properties effective = dax->effectiveProperties(properties);
  auto subscriber =
      std::make_shared<DdsSubscriber<T, ST>>(uri, qos, effective, dax->getDomainParticipant(uri, effective));
  return new DdsSubscriberDelegator<T, ST>(std::move(subscriber));
}

}  // namespace orv::dax::ps
