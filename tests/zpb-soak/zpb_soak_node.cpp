// One process of the ZPB soak test, driven line by line over standard input:
//
//   zpb_soak_node pub <port> <id>            publishes SaMeasurements_fast at zpb.ps://127.0.0.1:<port>/Soak
//       warm-up samples (sequence 0) every 10 ms until "start <per second>"; then sequences 1, 2, ...
//       until "stop", answered "sent <last sequence>"
//   zpb_soak_node sub <port>...              subscribes to every publisher's port
//       "connected" once a sample of every publisher arrived; "report" answers one line per
//       publisher: "pub <port> count <n> first <s> last <s> duplicates <n> missing <n>"
//   zpb_soak_node server <port>              serves SaCmds at zpb.rr://127.0.0.1:<port>/SaCmds
//   zpb_soak_node client <port>              calls RPC_SetPower in a loop; "report" answers
//       "calls <n> ok <n> failed <n>"
//
// Every role answers "ready" once set up and "threads <n> fds <n>" to "census"; input end or
// "quit" ends it.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include "BenchSupport.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/rr/Server.h"
#include "dax/rr/qos/QoS.h"

namespace {

using Fast = brixlcsif::SaMeasurements_fast;
using zpbbench::Clock;

std::string topicUri(const std::string& port) { return "zpb.ps://127.0.0.1:" + port + "/Soak"; }
std::string serviceUri(const std::string& port) { return "zpb.rr://127.0.0.1:" + port + "/SaCmds"; }

size_t entries(const char* dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Threads and open descriptors of this process (the directory listing's own descriptor excluded).
std::string census() {
  return "threads " + std::to_string(entries("/proc/self/task")) + " fds " + std::to_string(entries("/proc/self/fd") - 1);
}

// Reads commands until one that the role does not answer itself; "census" is answered here.
std::string nextCommand(int timeoutMs) {
  while (zpbbench::inputWaiting(timeoutMs)) {
    std::string line;
    if (!std::getline(std::cin, line)) return "quit";
    if (line == "census") {
      std::cout << census() << std::endl;
      continue;
    }
    return line;
  }
  return "";
}

int runPublisher(const std::string& port, const std::string& id) {
  const orv::dax::Uri uri(topicUri(port));
  orv::dax::loadDaxForUri(topicUri(port));
  auto publisher = orv::dax::QapFactory::getInstance().getPublisher<Fast>(uri, {}, {});
  std::shared_ptr<Fast> sample = publisher->createDataEntity();
  brixlcsif::memory::SaMeasurements_fastMemory filled;
  brixlcsif::memory::fill(filled, std::stoi(id));
  *sample = filled;
  auto publish = [&](uint64_t sequence) {
    sample->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(sequence);
    publisher->publish(*sample, std::chrono::milliseconds(1000));
  };
  std::cout << "ready" << std::endl;
  std::string command;
  while ((command = nextCommand(10)).empty()) publish(0);
  if (command.rfind("start ", 0) != 0) return 0;
  const double rate = std::stod(command.substr(6));
  const auto start = Clock::now();
  uint64_t sequence = 0;
  for (;;) {
    command = nextCommand(0);
    if (!command.empty()) break;
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(sequence + 1) / rate));
    if (due > Clock::now()) std::this_thread::sleep_until(due);
    publish(++sequence);
  }
  std::cout << "sent " << sequence << std::endl;
  while (nextCommand(100) != "quit") {
  }
  publisher->close();
  return 0;
}

int runSubscriber(const std::vector<std::string>& ports) {
  struct Feed {
    std::string port;
    std::unique_ptr<orv::dax::ps::Subscriber<Fast>> subscriber;
    std::vector<uint64_t> sequences;
  };
  std::vector<Feed> feeds;
  for (const auto& port : ports) {
    orv::dax::loadDaxForUri(topicUri(port));
    feeds.push_back({port, orv::dax::QapFactory::getInstance().getSubscriber<Fast>(orv::dax::Uri(topicUri(port)), {}, {}),
                     {}});
  }
  std::cout << "ready" << std::endl;
  bool connected = false;
  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Fast>>> events;
  for (;;) {
    for (auto& feed : feeds) {
      events.clear();
      feed.subscriber->readDataEvents(orv::dax::ps::DataEventFilter<Fast>(), events, 1000, std::chrono::milliseconds(5));
      for (const auto& event : events) {
        if (event->hasValidData()) {
          feed.sequences.push_back(event->getData()->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp());
        }
      }
    }
    if (!connected) {
      connected = true;
      for (const auto& feed : feeds) connected = connected && !feed.sequences.empty();
      if (connected) std::cout << "connected" << std::endl;
    }
    const std::string command = nextCommand(0);
    if (command == "quit") break;
    if (command == "report") {
      for (const auto& feed : feeds) {
        std::set<uint64_t> seen;
        uint64_t duplicates = 0;
        uint64_t first = 0;
        uint64_t last = 0;
        for (uint64_t s : feed.sequences) {
          if (s == 0) continue;  // warm-up
          if (!seen.insert(s).second) ++duplicates;
          if (first == 0 || s < first) first = s;
          last = std::max(last, s);
        }
        const uint64_t missing = seen.empty() ? 0 : (last - first + 1) - seen.size();
        std::cout << "pub " << feed.port << " count " << seen.size() << " first " << first << " last " << last
                  << " duplicates " << duplicates << " missing " << missing << std::endl;
      }
    }
  }
  for (auto& feed : feeds) feed.subscriber->close();
  return 0;
}

int runServer(const std::string& port) {
  const orv::dax::Uri uri(serviceUri(port));
  std::shared_ptr<orv::dax::Dax> dax = orv::dax::loadDax("zpb");
  std::shared_ptr<orv::dax::rr::Server> server = dax->createServer(uri, {});
  orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(*server, std::string(uri.path()),
                                                           std::make_shared<brixlcsif::rrtest::EchoSaCmds>());
  std::cout << "ready" << std::endl;
  while (nextCommand(100) != "quit") {
  }
  return 0;
}

int runClient(const std::string& port) {
  const orv::dax::Uri uri(serviceUri(port));
  orv::dax::loadDaxForUri(serviceUri(port));
  // A call the server never answers ends after a bounded time.
  orv::dax::rr::qos::QoSList qos{std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(2000))};
  auto client = orv::dax::QapFactory::getInstance().getClient<brixlcsif::SaCmdsSync>(uri, qos, {});
  std::cout << "ready" << std::endl;
  uint64_t calls = 0;
  uint64_t ok = 0;
  uint64_t failed = 0;
  std::map<std::string, uint64_t> failures;
  for (;;) {
    const std::string command = nextCommand(0);
    if (command == "quit") break;
    if (command == "report") {
      std::cout << "calls " << calls << " ok " << ok << " failed " << failed << std::endl;
      for (const auto& f : failures) std::cerr << "client failure x" << f.second << ": " << f.first << "\n";
      continue;
    }
    ++calls;
    try {
      if (client->RPC_SetPower(true)) ++ok;
      else ++failures["answered false"], ++failed;
    } catch (const std::exception& e) {
      ++failed;
      ++failures[e.what()];
      // A lost server: retry at a modest pace.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  client->close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "pub") return runPublisher(args[1], args[2]);
    if (args.size() >= 2 && args[0] == "sub") return runSubscriber({args.begin() + 1, args.end()});
    if (args.size() == 2 && args[0] == "server") return runServer(args[1]);
    if (args.size() == 2 && args[0] == "client") return runClient(args[1]);
    std::cerr << "usage: zpb_soak_node pub|sub|server|client <port>...\n";
    return 2;
  } catch (const std::exception& e) {
    std::cout << "failed " << e.what() << std::endl;
    return 1;
  }
}
