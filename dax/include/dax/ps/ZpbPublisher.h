// Publisher of one ZPB topic: sends every sample as three frames on a DEALER socket of its
// own, which the back-end's poller thread forwards to the PUB socket of the URI's address.
//
// Threads: publish runs on the caller's thread under the send lock, one sample at a time. It
// never waits for room: a socket that cannot take a sample now drops it, without an error.
// Only socket errors are retried, backing off from 1 ms, doubling, until `timeout` has passed
// (then TimeoutException "timeout"). The poller thread only records REGISTERED and
// UNREGISTERED. init (in the factory) waits at most 5 s for the back-end to take the
// registration and as long for REGISTERED, then sleeps "zpb.ps.slowJoinerDelayMs". close
// waits for a publish in progress, then at most 5 s for UNREGISTERED (not from the
// destructor; on the poller thread it comes at once).
// Locks, in this order: an instance publisher's lock, the send lock, then the instance list
// lock or the event lock (ZpbBasePubSub.h); closing an instance publisher takes no lock.
// Ownership: the factory returns a ZpbPublisherDelegator the caller owns; the ZpbPublisher
// lives as long as it or an instance publisher made from it, and owns its DEALER. The
// back-end holds it only weakly; the PUB socket of an address is the back-end's, shared by
// the publishers of that address.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"
#include "dax/ps/ForwardingPublisher.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbDataMessage.h"
#include "dax/ps/ZpbTypeHash.h"
#include "zpb.pb.h"

namespace orv {
namespace dax {
namespace ps {

template <class T, class ST>
class ZpbInstancePublisher;

template <class T, class ST>
class ZpbPublisher : public internal::ZpbBasePubSub<T, ST>,
                     public Publisher<T>,
                     public EventsHandler,
                     public std::enable_shared_from_this<ZpbPublisher<T, ST>> {
  using Base = internal::ZpbBasePubSub<T, ST>;

 public:
  ZpbPublisher(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties,
               const std::shared_ptr<ZpbDax>& dax)
      : Base(uri, qos, properties, dax),
        m_topicIdHash(util::topicNameHash(std::string(uri.path()))),
        m_typeHash(ZpbTypeHash<T>::value),
        m_topicIdFrame(util::createFrame0(m_topicIdHash)),
        m_endpoint("tcp://" + std::string(uri.authority())),
        m_logger(log4cplus::Logger::getInstance("daxZpbPublisher")) {
    util::checkZpbUri(uri, true, true);
    m_socket = dax->createDealer();
    LOG4CPLUS_TRACE(m_logger, "ZpbPublisher topicName:" << std::string(uri.path()) << " topicIdHash:" << m_topicIdHash
                                                        << " topicIdFrame:" << util::hexStr(m_topicIdFrame));
  }

  ~ZpbPublisher() override {
    if (this->m_state.load() != internal::CLOSED) {
      m_destroying.exchange(true);
      try {
        close();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_logger, "Closing on destruction failed: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(m_logger, "Closing on destruction failed");
      }
    }
    if (m_socket) m_socket->close();
  }

  // Registers with the back-end and waits until it has taken the registration.
  void init() {
    LOG4CPLUS_TRACE(m_logger, "Register ZpbPublisher with DAX ");
    std::weak_ptr<EventsHandler> handler = selfHandler();
    this->m_dax->registerPublisher(m_endpoint, util::getSocketIdentity(*m_socket), handler, this->m_properties);
    if (!this->waitForEvent(ZpbDaxEvent::REGISTERED)) {
      static const char* const kText = "ZpbPublisher did not receive registered event";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(DaxException(kText));
    }
    const int64_t delayMs = util::readInteger(this->m_properties, zpb::properties::slowJoinerDelayMs);
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    this->m_state.store(internal::INITIALIZED);
  }

  bool events(std::shared_ptr<zmq::socket_t>& /*socket*/, ZpbDaxEvent event) override {
    if (event == ZpbDaxEvent::REGISTERED) {
      LOG4CPLUS_TRACE(m_logger, "REGISTERED event received for ZpbPublisher ");
      this->recordEvent(event);
    } else if (event == ZpbDaxEvent::UNREGISTERED) {
      LOG4CPLUS_TRACE(m_logger, "UNREGISTERED event received for ZpbPublisher ");
      this->recordEvent(event);
    }
    return true;
  }

  std::shared_ptr<Dax> getDax() const override { return this->m_dax; }

  // The instance publisher shares this publisher.
  std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) override;

  void publish(const T& data, const std::chrono::milliseconds& timeout) override {
    internalPublish(nullptr, data, timeout);
  }

  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    internalPublish(&sourceTimestamp, data, timeout);
  }

  std::shared_ptr<T> createDataEntity() override {
    this->checkState();
    return createDataEntityInternal<T, ST>();
  }

  void close() override {
    if (this->m_state.load() == internal::CLOSED) return;
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    // A close that raced this one may have finished while we waited for the lock.
    if (this->m_state.load() == internal::CLOSED) return;
    const std::string identity = util::getSocketIdentity(*m_socket);
    if (m_destroying.load()) {
      this->m_dax->unregisterPublisher(m_endpoint, identity, std::weak_ptr<EventsHandler>());
    } else {
      this->m_dax->unregisterPublisher(m_endpoint, identity, selfHandler());
      this->waitForEvent(ZpbDaxEvent::UNREGISTERED);
    }
    {
      std::lock_guard<std::mutex> listLock(m_instanceMutex);
      for (ZpbInstancePublisher<T, ST>* instance : m_instancePublishers) instance->close();
    }
    this->m_state.store(internal::CLOSED);
  }

  void internalPublish(const double* sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout);

  void addInstancePublisher(ZpbInstancePublisher<T, ST>* instance) {
    std::lock_guard<std::mutex> lock(m_instanceMutex);
    m_instancePublishers.push_back(instance);
  }

  void removeInstancePublisher(ZpbInstancePublisher<T, ST>* instance) {
    std::lock_guard<std::mutex> lock(m_instanceMutex);
    m_instancePublishers.remove(instance);
  }

 private:
  std::weak_ptr<EventsHandler> selfHandler() {
    std::shared_ptr<EventsHandler> self = this->shared_from_this();
    return self;
  }

 protected:
  // Sends one frame; false when the socket cannot take it now.
  virtual bool sendFrame(zmq::message_t& frame, zmq::send_flags flags, const char* traceText) {
    LOG4CPLUS_TRACE(m_logger, traceText << util::hexStr(std::string(frame.data<char>(), frame.size())));
    return m_socket->send(frame, flags).has_value();
  }

 private:
  // Ends a begun message with a last frame that no subscriber parses, so that it is dropped
  // whole and the next message starts on its own.
  void abandonMessage() {
    static const char kUnparsable = '\xff';  // a field tag cut short: never a protobuf message
    zmq::message_t last(&kUnparsable, 1);
    try {
      sendFrame(last, zmq::send_flags::dontwait, "Publisher's dealer socket ending message:");
    } catch (const zmq::error_t& e) {
      LOG4CPLUS_ERROR(m_logger, "Ending an unfinished message failed: code:" << e.num() << " msg:" << e.what());
    }
  }

  int32_t m_topicIdHash;
  int32_t m_typeHash;
  std::string m_topicIdFrame;
  std::string m_endpoint;
  log4cplus::Logger m_logger;
  std::atomic<bool> m_destroying{false};
  std::unique_ptr<zmq::socket_t> m_socket;
  uint32_t m_sequenceNumber = 0;
  std::mutex m_sendMutex;
  std::list<ZpbInstancePublisher<T, ST>*> m_instancePublishers;
  std::mutex m_instanceMutex;
};

template <class T, class ST>
void ZpbPublisher<T, ST>::internalPublish(const double* sourceTimestamp, const T& data,
                                          const std::chrono::milliseconds& timeout) {
  using Clock = std::chrono::steady_clock;
  this->checkState();
  if (timeout.count() < 0) {
    static const char* const kText = "negative timeout given to publish";
    LOG4CPLUS_ERROR(m_logger, kText);
    throw_exception(DaxException(kText));
  }
  std::lock_guard<std::mutex> sendLock(m_sendMutex);
  // A close may have completed while this call waited for the socket.
  this->checkState();

  const double stamp = sourceTimestamp != nullptr ? *sourceTimestamp : zpbmsg::wallClockSeconds();
  Clock::time_point now = Clock::now();
  // Bounded so that the deadline cannot overflow the clock.
  const Clock::time_point deadline =
      now + std::min<Clock::duration>(timeout, std::chrono::hours(24 * 365 * 100));

  orv::dax::zpb::rr::ZpbHeader header;
  header.set_source_timestamp(stamp);
  header.set_topic_id_hash(static_cast<uint32_t>(m_topicIdHash));
  header.set_sample_sequence_number(m_sequenceNumber++);
  header.set_type_hash(static_cast<uint32_t>(m_typeHash));
  const std::string headerBytes = header.SerializeAsString();

  const ST& impl = obtainImpl<T, ST>(data, m_logger);

  constexpr auto kMore = zmq::send_flags::sndmore | zmq::send_flags::dontwait;
  std::chrono::milliseconds backOff(1);
  // Frames of this message the socket has taken; a retry goes on from the first one missing,
  // so the peer never sees a message with frames missing or repeated. Once the first frame
  // is in, the message is ended one way or another: ZeroMQ would join the next message's
  // frames to it.
  int taken = 0;
  const auto giveUp = [&] {
    if (taken > 0) abandonMessage();
    throw_exception(TimeoutException("timeout"));
  };
  for (;;) {
    zmq::message_t topicFrame(m_topicIdFrame.data(), m_topicIdFrame.size());
    zmq::message_t headerFrame(headerBytes.data(), headerBytes.size());
    zmq::message_t dataFrame;
    if (!impl.toByteArray(dataFrame)) {
      static const char* const kText = "Zpb data entity failed to serialize";
      LOG4CPLUS_ERROR(m_logger, kText);
      if (taken > 0) abandonMessage();
      throw_exception(DaxException(kText));
    }
    try {
      if (taken == 0) {
        // Nothing of the sample is on its way yet: a socket that cannot take it drops it whole.
        if (!sendFrame(topicFrame, kMore, "Publisher's dealer socket sending topicIdFrame:")) return;
        taken = 1;
      }
      // ZeroMQ takes the later frames of a message whose first frame it took; one it refuses
      // all the same (its peer went) means the sample is dropped.
      if (taken == 1) {
        if (!sendFrame(headerFrame, kMore, "Publisher's dealer socket sending zpbHeaderFrameMsg:")) {
          abandonMessage();
          return;
        }
        taken = 2;
      }
      if (!sendFrame(dataFrame, zmq::send_flags::dontwait, "Publisher's dealer socket sending zpbDataEntityMsg:")) {
        abandonMessage();
      }
      return;
    } catch (const zmq::error_t& e) {
      if (taken == 0) {
        LOG4CPLUS_ERROR(m_logger, "Sending first fragment (topicIdFrame) failed: code:" << e.num() << " msg:" << e.what());
      } else {
        LOG4CPLUS_ERROR(m_logger,
                        "Sending zpbHeaderFrame and zpbDataEntity failed: code:" << e.num() << " msg:" << e.what());
      }
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (remaining.count() <= 0) giveUp();
    std::this_thread::sleep_for(std::min(remaining, backOff));
    backOff *= 2;
    now = Clock::now();
    if (now > deadline) giveUp();
  }
}

// The publisher of one instance; sends through the shared publisher.
template <class T, class ST>
class ZpbInstancePublisher : public InstancePublisher<T> {
 public:
  ZpbInstancePublisher(std::shared_ptr<ZpbPublisher<T, ST>> publisher, const T& instance)
      : m_publisher(std::move(publisher)),
        m_logger(log4cplus::Logger::getInstance("daxZpbInstancePublisher")),
        m_instance(createDataEntityImpl<ST>()) {
    m_instance->copy(obtainImpl<T, ST>(instance, m_logger));
  }

  ~ZpbInstancePublisher() override {
    m_closed.exchange(true);
    m_publisher->removeInstancePublisher(this);
  }

  std::shared_ptr<T> createDataEntity() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    return std::shared_ptr<T>(m_instance->clone());
  }

  std::shared_ptr<Dax> getDax() const override { return m_publisher->getDax(); }

  void publish(const T& data, const std::chrono::milliseconds& timeout) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    m_publisher->internalPublish(nullptr, data, timeout);
  }

  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    m_publisher->internalPublish(&sourceTimestamp, data, timeout);
  }

  void close() override { m_closed.exchange(true); }

 private:
  void checkState() {
    if (m_closed.load()) {
      static const char* const kText = "InstanceZpbPublisher closed";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(IllegalStateException(kText));
    }
  }

  std::shared_ptr<ZpbPublisher<T, ST>> m_publisher;
  log4cplus::Logger m_logger;
  std::atomic<bool> m_closed{false};
  std::mutex m_mutex;
  std::unique_ptr<ST> m_instance;
};

template <class T, class ST>
std::unique_ptr<InstancePublisher<T>> ZpbPublisher<T, ST>::createInstancePublisher(const T& instance) {
  this->checkState();
  auto instancePublisher = std::make_unique<ZpbInstancePublisher<T, ST>>(this->shared_from_this(), instance);
  addInstancePublisher(instancePublisher.get());
  return instancePublisher;
}

// The publisher handed to the caller; everything is the shared publisher's.
template <class T, class ST>
using ZpbPublisherDelegator = ForwardingPublisher<T, ZpbPublisher<T, ST>>;

// What the exported publisher factory of a topic type does.
template <class T, class ST>
Publisher<T>* createZpbPublisher(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                 const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax) {
  auto publisher = std::make_shared<ZpbPublisher<T, ST>>(uri, qos, properties, dax);
  auto delegator = std::make_unique<ZpbPublisherDelegator<T, ST>>(publisher);
  publisher->init();
  return delegator.release();
}

}  // namespace ps
}  // namespace dax
}  // namespace orv
