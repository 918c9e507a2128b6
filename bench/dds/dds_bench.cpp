// DDS binding against raw Fast DDS: publish->read throughput and one-way latency of
// SaMeasurements_fast between two processes, same run, same transport (UDP loopback), same
// QoS, same serialized bytes. The binding publishes through its publisher and reads through a
// listener subscription; the raw side writes the generated sample class with a plain data
// writer and takes it with loans in a plain reader listener, both with the binding's default QoS.
//
//   dds_bench [--quick] [--samples N] [--pings P] [--rounds R]
//   dds_bench --peer          (the reading process; driven over stdin/stdout)
// $BENCH_PUB_CPUS and $BENCH_SUB_CPUS pin the writing and the reading process to their own
// cores. Ends with the lines of scripts/bench.sh's table (bench/BenchTable.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <log4cplus/initializer.h>

// The topic types first: their codec names what Fast DDS headers define as macros.
#include "generated/dds_/brixlcsif/SaMeasurements_fastPubSubTypes.h"
#include "generated/ddsimpl/brixlcsif/SaMeasurements_fast.h"

#include "../BenchLogging.h"
#include "../BenchTable.h"
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/dds/DdsDefaultQos.h"
#include "dax/util/DdsUtil.h"
#include "brix/testing/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace eprosima::fastdds::dds;
using Fast = brixlcsif::SaMeasurements_fast;
using FastSample = generated::dds_::brixlcsif::SaMeasurements_fast;
using FastType = generated::dds_::brixlcsif::SaMeasurements_fastPubSubType;

// Both processes use these names, so the binding's publisher and subscriber find each other
// through the binding URI, and the raw writer and reader through the plain Fast DDS topic that
// RawParticipant creates.
const char* const kBindingTopic = "dds.ps:///BENCH_BINDING";
const char* const kRawTopic = "BENCH_RAW";

// Latency compares a stamp taken in the writing process with this clock read in the reading
// process, so it holds only because both processes read the same host's steady clock.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The same properties go to every loadDaxForUri, getPublisher and getSubscriber call in both
// processes, so the binding's two ends are configured alike.
orv::dax::Dax::Properties benchProperties() { return {{"dds.wait_for_ack.timeout_ms", "1000"}}; }

// What one reader received: a count, the time of the last sample, one-way latencies of stamped ones.
class Sink {
 public:
  // Runs on reader listener threads. The count and last arrival time are atomics so that count()
  // can answer without the mutex. A stamp of 0 marks warm-up and burst samples, which are counted
  // but add no latency.
  void onSample(uint64_t stampNs) {
    const int64_t now = nowNs();
    m_count.fetch_add(1);
    m_lastNs.store(now);
    if (stampNs != 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_latencies.push_back(now - static_cast<int64_t>(stampNs));
    }
  }
  // The driver calls this before each phase, so counts and latencies belong to that phase alone.
  void reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latencies.clear();
    m_count.store(0);
    m_lastNs.store(0);
  }
  // Reply "count <n> <lastNs>"; measure reads word 1 as the count and word 2 as the last arrival
  // time.
  std::string count() const { return "count " + std::to_string(m_count.load()) + " " + std::to_string(m_lastNs.load()); }
  // Reply "lat <n> <p50> <p99>" in nanoseconds, by index floor(q*(n-1)): with 1000 latencies p99
  // is element 989 after sorting. An empty list gives 0 for both, and the size()-1 is never
  // evaluated then.
  std::string report() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::sort(m_latencies.begin(), m_latencies.end());
    auto at = [&](double q) {
      return m_latencies.empty() ? 0 : m_latencies[static_cast<size_t>(q * static_cast<double>(m_latencies.size() - 1))];
    };
    return "lat " + std::to_string(m_latencies.size()) + " " + std::to_string(at(0.5)) + " " + std::to_string(at(0.99));
  }

 private:
  std::atomic<uint64_t> m_count{0};
  std::atomic<int64_t> m_lastNs{0};
  std::mutex m_mutex;
  std::vector<int64_t> m_latencies;
};

// A plain Fast DDS participant on the back-end's loopback transport, with one topic of the type.
class RawParticipant {
 public:
  // Applies the binding's loopback transport to the participant QoS, so the raw side runs on the
  // same transport as the binding. Throws when the participant cannot be created.
  RawParticipant() : m_type(new FastType()) {
    DomainParticipantQos qos = PARTICIPANT_QOS_DEFAULT;
    orv::dax::util::dds::applyLoopbackTransport(qos);
    m_participant = DomainParticipantFactory::get_instance()->create_participant(
        orv::dax::util::dds::domainId({}), qos);
    if (m_participant == nullptr) throw std::runtime_error("no raw participant");
    m_type.register_type(m_participant);
    m_topic = m_participant->create_topic(kRawTopic, m_type.get_type_name(), TOPIC_QOS_DEFAULT);
  }
  // Contained entities (publishers, subscribers, writers, readers, topic) go first, because Fast
  // DDS does not delete a participant that still has any.
  ~RawParticipant() {
    m_participant->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(m_participant);
  }

  // Each call adds a new publisher. The writer uses the binding's default writer QoS, and the
  // destructor frees it, not the caller.
  DataWriter* writer() {
    auto* publisher = m_participant->create_publisher(PUBLISHER_QOS_DEFAULT);
    return publisher->create_datawriter(m_topic, orv::dax::ps::dds::defaultWriterQos(0));
  }

  // The listener hears only data_available and must outlive the reader; runPeer detaches it before
  // it goes away.
  DataReader* reader(DataReaderListener* listener) {
    auto* subscriber = m_participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    return subscriber->create_datareader(m_topic, orv::dax::ps::dds::defaultReaderQos(0), listener, StatusMask::data_available());
  }

 private:
  TypeSupport m_type;
  DomainParticipant* m_participant = nullptr;
  Topic* m_topic = nullptr;
};

class RawListener : public DataReaderListener {
 public:
  explicit RawListener(Sink& sink) : m_sink(sink) {}
  // Takes loaned batches until take stops returning OK, and returns each loan before the next
  // take. Samples without valid data are skipped, so they are neither counted nor timed.
  void on_data_available(DataReader* reader) override {
    LoanableSequence<FastSample> data;
    SampleInfoSeq infos;
    while (reader->take(data, infos) == ReturnCode_t::RETCODE_OK) {
      for (LoanableCollection::size_type i = 0; i < data.length(); ++i) {
        if (infos[i].valid_data) m_sink.onSample(data[i].implementations_fb_main_sa_sttlm_ltappliedforcetimestamp());
      }
      reader->return_loan(data, infos);
    }
  }

 private:
  Sink& m_sink;
};

// Prints "ready" once both readers exist, then answers each stdin line "<command> <mode>" with one
// line. Mode "raw" selects the raw sink and any other word the binding sink; an unknown command
// gets no reply. Ends when stdin closes.
int runPeer() {
  Sink binding;
  Sink raw;
  auto& factory = orv::dax::loadDaxForUri(kBindingTopic, benchProperties());
  auto subscriber = factory.getSubscriber<Fast>(orv::dax::Uri(kBindingTopic), {}, benchProperties());
  auto subscription = subscriber->subscribeAsync(
      {}, [&](orv::dax::ps::Subscriber<Fast>&, const orv::dax::ps::DataEvent<Fast>& e) {
        binding.onSample(e.getData()->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp());
      });
  RawParticipant participant;
  RawListener listener(raw);
  DataReader* reader = participant.reader(&listener);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    std::string mode;
    in >> command >> mode;
    Sink& sink = mode == "raw" ? raw : binding;
    if (command == "reset") {
      sink.reset();
      std::cout << "ok" << std::endl;
    } else if (command == "count") {
      std::cout << sink.count() << std::endl;
    } else if (command == "report") {
      std::cout << sink.report() << std::endl;
    }
  }
  // Locals are destroyed in reverse order, so `listener` dies before `participant` and its reader.
  // Detaching here keeps Fast DDS from calling into a destroyed listener in between.
  reader->set_listener(nullptr);
  // Ends the binding subscription while the sink its callback captures is still alive.
  subscription.reset();
  return 0;
}

struct Figures {
  double throughput = 0;  // samples per second received
  double delivered = 0;   // share of the burst received
  double p50Us = 0;
  double p99Us = 0;
};

// One publishing side: the binding's publisher or a raw writer of the same bytes.
class Sender {
 public:
  virtual ~Sender() = default;
  virtual void send(uint64_t stampNs) = 0;
};

class BindingSender : public Sender {
 public:
  // Copies the prepared generated sample into the publisher's entity, so both senders carry the
  // same bytes; send then changes only the timestamp field.
  BindingSender(orv::dax::QapFactory& factory, const FastSample& bytes) {
    m_publisher = factory.getPublisher<Fast>(orv::dax::Uri(kBindingTopic), {}, benchProperties());
    m_sample = m_publisher->createDataEntity();
    static_cast<generated::ddsimpl::brixlcsif::SaMeasurements_fast&>(*m_sample) = bytes;
  }
  void send(uint64_t stampNs) override {
    m_sample->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(stampNs);
    m_publisher->publish(*m_sample, 0ms);
  }

 private:
  std::unique_ptr<orv::dax::ps::Publisher<Fast>> m_publisher;
  std::shared_ptr<Fast> m_sample;
};

class RawSender : public Sender {
 public:
  // Keeps its own copy of the sample; each send overwrites only the timestamp before writing.
  RawSender(RawParticipant& participant, const FastSample& bytes) : m_writer(participant.writer()), m_sample(bytes) {}
  void send(uint64_t stampNs) override {
    m_sample.implementations_fb_main_sa_sttlm_ltappliedforcetimestamp(stampNs);
    m_writer->write(&m_sample);
  }

 private:
  DataWriter* m_writer;
  FastSample m_sample;
};

// Returns the whitespace-separated word at `index` as a number, where word 0 is the reply's
// keyword: "count 20000 123456" with index 1 gives 20000. std::stoll throws on a word that is not
// a number.
int64_t field(const std::string& line, int index) {
  std::istringstream in(line);
  std::string word;
  for (int i = 0; i <= index; ++i) in >> word;
  return std::stoll(word);
}

// Three phases, each starting with a peer reset so that its figures stay separate. Warm-up sends
// unstamped samples every 10 ms until the peer has counted one, for up to 5 s, then lets things
// settle for 200 ms.
Figures measure(zpbbench::ChildProcess& peer, Sender& sender, const std::string& mode, int samples, int pings) {
  Figures f;
  // Warm up until the peer's reader has matched and received something.
  peer.call("reset " + mode);
  brix::testing::eventually([&] {
    sender.send(0);
    std::this_thread::sleep_for(10ms);
    return field(peer.call("count " + mode), 1) != 0;
  }, 5s);
  std::this_thread::sleep_for(200ms);
  // Throughput: a burst as fast as the publisher takes it, until the last sample arrives.
  peer.call("reset " + mode);
  // The start is taken before the burst, and the end is the peer's last arrival on the same clock,
  // so the time covers publishing and delivery together.
  const int64_t start = nowNs();
  for (int i = 0; i < samples; ++i) sender.send(0);
  int64_t count = 0;
  int64_t last = 0;
  // Polls every 50 ms and stops when every sample has arrived or when about 20 polls (1 s) pass
  // with no new arrival. Any progress restarts the idle count.
  for (int idle = 0; idle < 20 && count < samples; ++idle) {
    std::this_thread::sleep_for(50ms);
    const std::string reply = peer.call("count " + mode);
    if (field(reply, 1) != count) idle = 0;
    count = field(reply, 1);
    last = field(reply, 2);
  }
  f.delivered = static_cast<double>(count) / samples;
  // For example, 20000 samples with the last one arriving 0.5 s after start gives 40000/s. If
  // nothing arrived, last stays 0 and throughput is 0.
  f.throughput = last > start ? static_cast<double>(count) / (static_cast<double>(last - start) / 1e9) : 0;
  // Latency: spaced samples stamped with the sender's monotonic clock (one host).
  std::this_thread::sleep_for(100ms);
  peer.call("reset " + mode);
  // Pings are 300 µs apart, so 2000 pings take at least 0.6 s. The following 200 ms lets the last
  // ones arrive before the report.
  for (int i = 0; i < pings; ++i) {
    sender.send(static_cast<uint64_t>(nowNs()));
    std::this_thread::sleep_for(300us);
  }
  std::this_thread::sleep_for(200ms);
  const std::string reply = peer.call("report " + mode);
  // The report gives nanoseconds; dividing by 1e3 yields microseconds.
  f.p50Us = static_cast<double>(field(reply, 2)) / 1e3;
  f.p99Us = static_cast<double>(field(reply, 3)) / 1e3;
  return f;
}

}  // namespace

// "--peer" switches to the reading role at once. "--quick" sets smaller defaults, and only
// --samples, --pings or --rounds that come after it override them. A flag given without a value is
// ignored.
int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  benchlogging::configure();
  int samples = 20000;
  int pings = 2000;
  int rounds = 5;
  const auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--peer") return runPeer();
    if (arg == "--quick") {
      samples = 5000;
      pings = 500;
      rounds = 1;
    }
    if (i + 1 < argc && arg == "--samples") samples = std::stoi(argv[++i]);
    if (i + 1 < argc && arg == "--pings") pings = std::stoi(argv[++i]);
    if (i + 1 < argc && arg == "--rounds") rounds = std::stoi(argv[++i]);
  }
  orv::dax::dds::testing::claimDomainId();
  zpbbench::pinSelf(env("BENCH_PUB_CPUS"));
  // The peer is this same executable with --peer, pinned to $BENCH_SUB_CPUS. Without a "ready"
  // line within 20 s the run exits with 1.
  zpbbench::ChildProcess peer(zpbbench::pinned({zpbbench::selfPath(), "--peer"}, env("BENCH_SUB_CPUS")));
  if (peer.readLine(20s) != "ready") return 1;
  auto& factory = orv::dax::loadDaxForUri(kBindingTopic, benchProperties());
  // One filled sample feeds both senders through its DDS form, so both send the same payload.
  generated::ddsimpl::brixlcsif::SaMeasurements_fast filled;
  brixlcsif::memory::fill(filled, 7);
  RawParticipant participant;
  BindingSender binding(factory, *filled.getDdsSample());
  RawSender raw(participant, *filled.getDdsSample());

  std::vector<double> thrB, thrR, p50B, p50R, p99B, p99R;
  std::printf("SaMeasurements_fast, %d-sample bursts, %d pings, UDP loopback between two processes\n", samples, pings);
  std::printf("%-6s %-8s %14s %10s %10s %10s\n", "round", "side", "samples/s", "delivered", "p50 us", "p99 us");
  for (int r = 0; r < rounds; ++r) {
    // Alternate which side goes first so that drift favours neither.
    for (int k = 0; k < 2; ++k) {
      // r+k even picks the binding: round 0 runs binding then raw, round 1 raw then binding, and
      // so on.
      const bool useBinding = (r + k) % 2 == 0;
      const Figures f = useBinding ? measure(peer, binding, "binding", samples, pings)
                                   : measure(peer, raw, "raw", samples, pings);
      std::printf("%-6d %-8s %14.0f %9.1f%% %10.1f %10.1f\n", r, useBinding ? "binding" : "raw", f.throughput,
                  100 * f.delivered, f.p50Us, f.p99Us);
      (useBinding ? thrB : thrR).push_back(f.throughput);
      (useBinding ? p50B : p50R).push_back(f.p50Us);
      (useBinding ? p99B : p99R).push_back(f.p99Us);
    }
  }
  // Ratio of the medians. roundsRow below reports the median of the per-round ratios instead, so
  // the table's ratio can differ from the one printed here.
  const double throughputRatio = benchtable::median(thrB) / benchtable::median(thrR);
  const double p50Ratio = benchtable::median(p50B) / benchtable::median(p50R);
  std::printf("median  binding %.0f/s raw %.0f/s  ratio %.2f (goal >= 0.90)\n", benchtable::median(thrB),
              benchtable::median(thrR), throughputRatio);
  std::printf("median  p50 binding %.1f us raw %.1f us  ratio %.2f (goal <= 1.20); p99 binding %.1f us raw %.1f us\n",
              benchtable::median(p50B), benchtable::median(p50R), p50Ratio, benchtable::median(p99B),
              benchtable::median(p99R));
  benchtable::roundsRow("DDS throughput, " + std::to_string(samples) + "-sample bursts (vs raw Fast DDS)", "%.0f/s",
                        thrB, thrR, "≥ 0.9");
  benchtable::roundsRow("DDS one-way latency p50 (vs raw Fast DDS)", "%.1f µs", p50B, p50R, "≤ 1.2");
  // Closing stdin ends the peer's read loop, so it tears down and exits; the driver then waits up
  // to 10 s for it.
  peer.closeInput();
  peer.wait(10s);
  return 0;
}
