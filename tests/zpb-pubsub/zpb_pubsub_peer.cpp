// Peer of the ZPB publish/subscribe tests: publishes the four LCS topics at
// <base>/<Type> and sends hand-made messages, on commands read line by line from stdin.
//
//   pub <Type> <seed> [<source timestamp>]   publish a filled sample      -> "ok" | "error <what>"
//   raw <Type> <case> <seed>                 one malformed message, then a good one -> "ok"
//   quit                                     (or end of input)
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <log4cplus/initializer.h>
#include <zmq.hpp>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ZpbDax.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/ZpbDataEntity.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace {

using orv::dax::EventsHandler;
using orv::dax::ZpbDax;
using orv::dax::ZpbDaxEvent;

// A DEALER registered as a publisher, for messages the real publisher never sends.
class RawSender final : public EventsHandler, public std::enable_shared_from_this<RawSender> {
 public:
  // Takes shared ownership of the dax and keeps the endpoint; no socket exists until init runs.
  RawSender(std::shared_ptr<ZpbDax> dax, std::string endpoint) : m_dax(std::move(dax)), m_endpoint(std::move(endpoint)) {}

  // Unregisters only when init got as far as creating the socket, passing an empty handler in
  // place of this object.
  ~RawSender() {
    if (m_socket) {
      m_dax->unregisterPublisher(m_endpoint, m_identity, std::weak_ptr<EventsHandler>());
      m_socket->close();
    }
  }

  // Must run after the object is owned by a shared_ptr, because registration hands
  // shared_from_this to the dax. It then blocks up to 5 s for events to see REGISTERED and throws
  // if it never does. The predicate is checked under the mutex, so a REGISTERED that arrives
  // before the wait starts is not lost.
  void init() {
    m_socket = m_dax->createDealer();
    m_identity = orv::dax::util::getSocketIdentity(*m_socket);
    std::shared_ptr<EventsHandler> self = shared_from_this();
    m_dax->registerPublisher(m_endpoint, m_identity, self, {});
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_registered; })) {
      throw std::runtime_error("raw sender not registered");
    }
  }

  // Only REGISTERED changes state; every event, including ones ignored here, gets true back.
  bool events(std::shared_ptr<zmq::socket_t>&, ZpbDaxEvent event) override {
    if (event == orv::dax::REGISTERED) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_registered = true;
      m_cv.notify_all();
    }
    return true;
  }

  // Each string becomes one frame, and all but the last carry sndmore, so the vector goes out as
  // one multipart message. For example, {a, b, c} is sent as a+more, b+more, c. An empty vector
  // sends nothing.
  void send(const std::vector<std::string>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
      zmq::message_t frame(frames[i].data(), frames[i].size());
      m_socket->send(frame, i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
  }

 private:
  std::shared_ptr<ZpbDax> m_dax;
  std::string m_endpoint;
  std::string m_identity;
  std::unique_ptr<zmq::socket_t> m_socket;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_registered = false;
};

// A null stamp leaves source_timestamp unset, which the no_timestamp case relies on. Both hashes
// are stored as their unsigned bit patterns.
std::string header(const std::string& topic, int32_t typeHash, uint32_t sequence, const double* stamp) {
  orv::dax::zpb::rr::ZpbHeader h;
  if (stamp != nullptr) h.set_source_timestamp(*stamp);
  h.set_topic_id_hash(static_cast<uint32_t>(orv::dax::util::topicNameHash(topic)));
  h.set_sample_sequence_number(sequence);
  h.set_type_hash(static_cast<uint32_t>(typeHash));
  return h.SerializeAsString();
}

// The two actions a command can take on one type: publish(seed, stamp) and raw(kind, seed).
struct Topic {
  std::function<void(int, const double*)> publish;
  std::function<void(const std::string&, int)> raw;
};

// Builds a real publisher and a RawSender on the TCP endpoint derived from the same URI, so both
// feed the one topic. The sequence counter lives in a shared_ptr, so every copy of the raw closure
// advances the same number.
template <class T>
Topic makeTopic(const std::string& base, const std::string& typeName, const std::shared_ptr<ZpbDax>& dax) {
  const std::string uriText = base + "/" + typeName;
  const orv::dax::Uri uri(uriText);
  std::shared_ptr<orv::dax::ps::Publisher<T>> publisher =
      orv::dax::QapFactory::getInstance().getPublisher<T>(uri, {}, {});
  auto sender = std::make_shared<RawSender>(dax, orv::dax::util::tcpEndpoint(uri));
  sender->init();
  auto sequence = std::make_shared<uint32_t>(0);

  // Serialises a filled sample through the publisher's own data entity. The reference dynamic_cast
  // throws if that entity is not a ZpbDataEntity<T>.
  auto bytesOf = [publisher](int seed) {
    auto sample = publisher->createDataEntity();
    brixlcsif::memory::fill(*sample, seed);
    std::string bytes;
    if (!dynamic_cast<const orv::dax::ps::ZpbDataEntity<T>&>(*sample).toByteArray(bytes)) {
      throw std::runtime_error("sample does not serialise");
    }
    return bytes;
  };

  Topic topic;
  // With a stamp the sample carries that source timestamp; without one the publisher's plain
  // publish call is used.
  topic.publish = [publisher](int seed, const double* stamp) {
    auto sample = publisher->createDataEntity();
    brixlcsif::memory::fill(*sample, seed);
    if (stamp != nullptr) {
      publisher->publish(*stamp, *sample, std::chrono::milliseconds(1000));
    } else {
      publisher->publish(*sample, std::chrono::milliseconds(1000));
    }
  };
  // Sends one malformed message of the requested kind, then a well-formed one holding the sample
  // of seed. The bad message's data comes from seed + 1000, so it can be told apart if it ever
  // gets through. Each call takes two sequence numbers, one for good and one for the follow-up:
  // the first call uses 0 and 1, the next 2 and 3. Kinds that build their own header use sequence
  // 0 instead.
  topic.raw = [=](const std::string& kind, int seed) {
    const std::string path(uri.path());
    const std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash(path));
    const int32_t hash = orv::dax::ps::ZpbTypeHash<T>::value;
    // Wall-clock seconds with the fraction kept.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string good = header(path, hash, (*sequence)++, &now);
    const std::string data = bytesOf(seed + 1000);
    std::vector<std::string> frames;
    if (kind == "topic_mismatch") {
      // Frame 0 with two extra bytes appended, so the topic frame no longer matches the subscribed
      // one.
      frames = {frame0 + std::string("\x01\x02", 2), good, data};
    } else if (kind == "only_topic") {
      frames = {frame0};
    } else if (kind == "no_data") {
      frames = {frame0, good};
    } else if (kind == "bad_header") {
      frames = {frame0, std::string("\xff\xff\xff", 3), data};
    } else if (kind == "wrong_hash") {
      // Flipping the lowest bit gives a type hash that differs from T's by exactly one bit.
      frames = {frame0, header(path, hash ^ 0x1, 0, &now), data};
    } else if (kind == "no_hash") {
      // Header with a timestamp but no type hash, topic hash or sequence number set.
      orv::dax::zpb::rr::ZpbHeader h;
      h.set_source_timestamp(now);
      frames = {frame0, h.SerializeAsString(), data};
    } else if (kind == "bad_data") {
      frames = {frame0, good, std::string("\x0a\xff\xff\xff\xff\x0f", 6)};
    } else if (kind == "empty_data") {
      frames = {frame0, good, std::string()};
    } else if (kind == "extra_frame") {
      frames = {frame0, good, data, "trailing"};
    } else if (kind == "no_timestamp") {
      frames = {frame0, header(path, hash, 0, nullptr), data};
    } else if (kind == "nan_timestamp") {
      frames = {frame0, header(path, hash, 0, &nan), data};
    } else if (kind == "inf_timestamp") {
      frames = {frame0, header(path, hash, 0, &inf), data};
    } else if (kind == "huge_timestamp") {
      // Finite, but far beyond any real clock reading.
      const double huge = 1e300;
      frames = {frame0, header(path, hash, 0, &huge), data};
    } else {
      // Nothing has been sent yet, but good has already used up a sequence number.
      throw std::runtime_error("unknown case " + kind);
    }
    sender->send(frames);
    // Follow-up message, sent whichever malformed kind went first.
    sender->send({frame0, header(path, hash, (*sequence)++, &now), bytesOf(seed)});
  };
  return topic;
}

}  // namespace

// Takes one argument, the base zpb.ps URI, and builds the four LCS topics on it. It prints "ready"
// once every RawSender is registered, then answers one line per command.
int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  if (argc < 2) {
    std::cerr << "usage: zpb_pubsub_peer zpb.ps://host:port\n";
    return 2;
  }
  const std::string base = argv[1];
  try {
    // Loads the dax through a URI under base; the topic path chosen has no effect beyond that.
    orv::dax::loadDaxForUri(base + "/x");
    auto dax = std::dynamic_pointer_cast<ZpbDax>(orv::dax::QapFactory::getInstance().getDax("zpb"));
    std::map<std::string, Topic> topics;
    topics["PsMeasurements"] = makeTopic<brixlcsif::PsMeasurements>(base, "PsMeasurements", dax);
    topics["SaMeasurements_slow"] = makeTopic<brixlcsif::SaMeasurements_slow>(base, "SaMeasurements_slow", dax);
    topics["SaMeasurements_medium"] = makeTopic<brixlcsif::SaMeasurements_medium>(base, "SaMeasurements_medium", dax);
    topics["SaMeasurements_fast"] = makeTopic<brixlcsif::SaMeasurements_fast>(base, "SaMeasurements_fast", dax);
    std::cout << "ready" << std::endl;

    std::string line;
    // The first two words of each line are read before anything else. A missing type is left empty
    // and ends in "error unknown type". quit is checked before the type lookup, so it needs no
    // type.
    while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      std::string command;
      std::string type;
      in >> command >> type;
      if (command == "quit") break;
      try {
        auto topic = topics.find(type);
        if (topic == topics.end()) throw std::runtime_error("unknown type " + type);
        if (command == "pub") {
          int seed = 0;
          in >> seed;
          double stamp = 0;
          // An absent or unparsable fourth word sends the sample without a source timestamp. A
          // seed that fails to parse stays 0.
          if (in >> stamp) {
            topic->second.publish(seed, &stamp);
          } else {
            topic->second.publish(seed, nullptr);
          }
        } else if (command == "raw") {
          std::string kind;
          int seed = 0;
          in >> kind >> seed;
          topic->second.raw(kind, seed);
        } else {
          throw std::runtime_error("unknown command " + command);
        }
        std::cout << "ok" << std::endl;
      } catch (const std::exception& e) {
        std::cout << "error " << e.what() << std::endl;
      }
    }
    // Drops every topic closure, and with them the publishers and raw senders, while still inside
    // the try block.
    topics.clear();
  } catch (const std::exception& e) {
    // Only setup failures and errors outside the per-command try reach here; they answer "failed"
    // and exit with 1.
    std::cout << "failed " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
