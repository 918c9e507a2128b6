/*
 * Builds the publishing and subscribing ends of the publish/subscribe benchmark and the command
 * loops that child processes run around them. The raw ends write and check the wire form by hand:
 * a topic frame made from the hash of kTopicPath, a serialized ZpbHeader carrying the ZpbTypeHash
 * of Fast, then the message bytes. The ZPB ends go through the binding's Publisher and Subscriber
 * for topicUri(port). Each factory returns a closure that owns its sockets or binding objects, so
 * the closure must live as long as the peer uses them. Sequence 0 marks warm-up samples, which
 * runSubscriberPeer counts apart from measured ones.
 */
#include "PubSubRoles.h"

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include <zmq.hpp>

#include "BenchSupport.h"
#include "Brixlcsif.pb.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/ZpbDataEntity.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace zpbbench {
namespace {

using Fast = brixlcsif::SaMeasurements_fast;
using FastMessage = generated::zpb::brixlcsif::SaMeasurements_fast;

// The raw ends hash this path for their topic frame, and topicUri appends it to the ZPB URI.
const char* const kTopicPath = "/SaMeasurements_fast";

// Wall-clock seconds since the epoch, for the header's source timestamp.
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The filled sample both sides send, as the generated message.
FastMessage filledMessage() {
  // The sample is built through the ZPB data entity and its bytes are parsed back into the
  // generated message, so the raw publisher sends the payload the binding produces; topicUri(1)
  // only serves to load the binding and create the entity.
  brixlcsif::memory::SaMeasurements_fastMemory filled;
  brixlcsif::memory::fill(filled, 7);
  const std::string uri = topicUri(1);
  orv::dax::loadDaxForUri(uri);
  std::unique_ptr<Fast> entity = orv::dax::QapFactory::getInstance().createDataEntity<Fast>(orv::dax::Uri(uri));
  *entity = filled;
  std::string bytes;
  // A dynamic_cast to a reference throws std::bad_cast when the entity is not a
  // ZpbDataEntity<Fast>.
  if (!dynamic_cast<const orv::dax::ps::ZpbDataEntity<Fast>&>(*entity).toByteArray(bytes)) {
    throw std::runtime_error("sample does not serialise");
  }
  FastMessage message;
  if (!message.ParseFromString(bytes)) throw std::runtime_error("sample does not parse");
  return message;
}

// The raw publisher writes this into each header, and the raw reader drops any message whose
// header carries another value.
int32_t fastTypeHash() { return orv::dax::ps::ZpbTypeHash<Fast>::value; }

}  // namespace

std::string topicUri(int port) { return "zpb.ps://127.0.0.1:" + std::to_string(port) + kTopicPath; }

// State lives on the heap and is shared by the closure. Its members are destroyed in reverse
// order, so the socket closes before its context. Linger 1000 lets pending messages flush for up
// to 1 s on close.
PublishFn makeRawPublisher(int port) {
  struct State {
    zmq::context_t context{1};
    zmq::socket_t socket{context, zmq::socket_type::pub};
    std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash(kTopicPath));
    FastMessage sample = filledMessage();
    // This counts every published message, warm-ups included, independent of the `sequence`
    // argument, and wraps at 2^32.
    uint32_t headerSequence = 0;
  };
  auto state = std::make_shared<State>();
  state->socket.set(zmq::sockopt::linger, 1000);
  state->socket.bind("tcp://127.0.0.1:" + std::to_string(port));
  return [state](uint64_t sequence) {
    orv::dax::zpb::rr::ZpbHeader header;
    header.set_source_timestamp(wallSeconds());
    header.set_topic_id_hash(static_cast<uint32_t>(orv::dax::util::topicNameHash(kTopicPath)));
    header.set_sample_sequence_number(state->headerSequence++);
    header.set_type_hash(static_cast<uint32_t>(fastTypeHash()));
    const std::string headerBytes = header.SerializeAsString();
    // The sequence rides in this payload field, which is where both readers take it from.
    state->sample.set_implementations_fb_main_sa_sttlm_ltappliedforcetimestamp(sequence);
    zmq::message_t data(state->sample.ByteSizeLong());
    // Writing with cached sizes relies on ByteSizeLong having just been called on the unchanged
    // message, so these two lines must stay in this order.
    state->sample.SerializeWithCachedSizesToArray(static_cast<uint8_t*>(data.data()));
    zmq::message_t topicFrame(state->frame0.data(), state->frame0.size());
    zmq::message_t headerFrame(headerBytes.data(), headerBytes.size());
    // A PUB socket drops a whole message it cannot queue.
    (void)state->socket.send(topicFrame, zmq::send_flags::sndmore | zmq::send_flags::dontwait);
    (void)state->socket.send(headerFrame, zmq::send_flags::sndmore | zmq::send_flags::dontwait);
    (void)state->socket.send(data, zmq::send_flags::dontwait);
  };
}

// One sample entity is reused for every call, and only its sequence field changes between
// publishes.
PublishFn makeZpbPublisher(int port) {
  const std::string uri = topicUri(port);
  orv::dax::loadDaxForUri(uri);
  std::shared_ptr<orv::dax::ps::Publisher<Fast>> publisher =
      orv::dax::QapFactory::getInstance().getPublisher<Fast>(orv::dax::Uri(uri), {}, {});
  std::shared_ptr<Fast> sample = publisher->createDataEntity();
  brixlcsif::memory::SaMeasurements_fastMemory filled;
  brixlcsif::memory::fill(filled, 7);
  *sample = filled;
  return [publisher, sample](uint64_t sequence) {
    sample->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(sequence);
    publisher->publish(*sample, std::chrono::milliseconds(1000));
  };
}

// The SUB socket filters on frame0 as a prefix and connects to the publisher's bound port. Linger
// 0 drops unread messages on close.
ReadFn makeRawSubscriber(int port) {
  struct State {
    zmq::context_t context{1};
    zmq::socket_t socket{context, zmq::socket_type::sub};
    std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash(kTopicPath));
  };
  auto state = std::make_shared<State>();
  state->socket.set(zmq::sockopt::linger, 0);
  state->socket.set(zmq::sockopt::subscribe, state->frame0);
  state->socket.connect("tcp://127.0.0.1:" + std::to_string(port));
  // Returns 0 when nothing is readable within timeoutMs; otherwise it drains with dontwait until
  // the socket is empty.
  return [state](std::vector<uint64_t>& sequences, int timeoutMs) -> size_t {
    zmq::pollitem_t item{static_cast<void*>(state->socket), 0, ZMQ_POLLIN, 0};
    if (zmq::poll(&item, 1, std::chrono::milliseconds(timeoutMs)) <= 0) return 0;
    size_t count = 0;
    // Everything that waits, as the ZPB reader takes a batch.
    for (;;) {
      zmq::message_t topicFrame;
      if (!state->socket.recv(topicFrame, zmq::recv_flags::dontwait)) return count;
      zmq::message_t headerFrame;
      zmq::message_t dataFrame;
      // Because of short-circuiting, a message with fewer than three frames leaves `complete`
      // false; frames beyond the third are read and discarded, so the next receive starts a new
      // message.
      bool complete = topicFrame.more() && state->socket.recv(headerFrame) && headerFrame.more() &&
                      state->socket.recv(dataFrame);
      while (complete && dataFrame.more()) (void)state->socket.recv(dataFrame);
      // The comparison is exact because the subscription only matches a prefix.
      if (!complete || topicFrame.to_string_view() != state->frame0) continue;
      orv::dax::zpb::rr::ZpbHeader header;
      if (!header.ParseFromArray(headerFrame.data(), static_cast<int>(headerFrame.size())) ||
          static_cast<int32_t>(header.type_hash()) != fastTypeHash()) {
        continue;
      }
      // Each sample is a message of its own, as a reader that keeps samples needs.
      auto sample = std::make_unique<FastMessage>();
      if (!sample->ParseFromArray(dataFrame.data(), static_cast<int>(dataFrame.size()))) continue;
      sequences.push_back(sample->implementations_fb_main_sa_sttlm_ltappliedforcetimestamp());
      ++count;
    }
  };
}

// The event vector is shared across calls and cleared before and after each one, so no event
// outlives the call that read it.
ReadFn makeZpbSubscriber(int port) {
  const std::string uri = topicUri(port);
  orv::dax::loadDaxForUri(uri);
  std::shared_ptr<orv::dax::ps::Subscriber<Fast>> subscriber =
      orv::dax::QapFactory::getInstance().getSubscriber<Fast>(orv::dax::Uri(uri), {}, {});
  auto events = std::make_shared<std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Fast>>>>();
  return [subscriber, events](std::vector<uint64_t>& sequences, int timeoutMs) -> size_t {
    events->clear();
    // What waits, else the first to come, as the raw reader drains its socket.
    const orv::dax::ps::DataEventFilter<Fast> all;
    // A non-blocking read takes up to 4096 waiting events. Only when none are waiting does it
    // block for a single event, for up to timeoutMs.
    if (subscriber->readDataEvents(all, *events, 4096, std::chrono::milliseconds(0)) == 0)
      subscriber->readDataEvents(all, *events, 1, std::chrono::milliseconds(timeoutMs));
    size_t count = 0;
    for (const auto& event : *events) {
      // Events without valid data are skipped and not counted.
      if (!event->hasValidData()) continue;
      sequences.push_back(event->getData()->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp());
      ++count;
    }
    events->clear();
    return count;
  };
}

int runPublisherPeer(const PublishFn& publish) {
  // "ready" goes out before any warm-up sample, so the parent's first readLine sees it.
  std::cout << "ready" << std::endl;
  // Warm-up samples tell the subscriber that it is connected; none follow the first command.
  while (!inputWaiting(5)) publish(0);
  for (;;) {
    std::string line;
    if (!std::getline(std::cin, line)) return 0;
    std::istringstream in(line);
    std::string command;
    uint64_t count = 0;
    double rate = 0;
    in >> command >> count >> rate;
    if (command == "quit") return 0;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    if (command == "burst") {
      for (uint64_t i = 1; i <= count; ++i) publish(i);
    } else if (command == "rate" && rate > 0) {
      // Paced in 1 ms slices: sample i is due at start + i / rate.
      for (uint64_t i = 1; i <= count; ++i) {
        // For example, at rate 1000 sample 3 is due at start + 3 ms. The publisher sleeps only
        // when a sample is more than 1 ms ahead, so a late publisher catches up without pausing.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(i) / rate));
        if (due - Clock::now() > std::chrono::milliseconds(1)) std::this_thread::sleep_until(due);
        publish(i);
      }
    } else {
      // "rate" with a rate of 0 or below also ends up here.
      std::cout << "error unknown command " << line << std::endl;
      continue;
    }
    // The elapsed time includes pacing sleeps, and the parent divides count by it to get the
    // achieved rate.
    const double seconds = secondsSince(start);
    std::cout << "sent " << count << " " << seconds << " " << cpuSeconds() - cpuStart << std::endl;
  }
}

int runSubscriberPeer(const ReadFn& read) {
  // Reads are bounded at 5 ms between checks for a command, so replies are never held up by a long
  // wait.
  std::cout << "ready" << std::endl;
  std::vector<uint64_t> sequences;
  uint64_t measured = 0;
  uint64_t warmUp = 0;
  double cpuStart = cpuSeconds();
  for (;;) {
    sequences.clear();
    read(sequences, 5);
    // Sequence 0 counts as a warm-up sample; any other counts as measured.
    for (uint64_t sequence : sequences) ++(sequence == 0 ? warmUp : measured);
    if (!inputWaiting(0)) continue;
    std::string line;
    if (!std::getline(std::cin, line) || line == "quit") return 0;
    if (line == "reset") {
      measured = 0;
      warmUp = 0;
      cpuStart = cpuSeconds();
      std::cout << "ok" << std::endl;
    } else if (line == "report") {
      std::cout << "got " << measured << " " << warmUp << " " << cpuSeconds() - cpuStart << std::endl;
    } else {
      std::cout << "error unknown command " << line << std::endl;
    }
  }
}

}  // namespace zpbbench
