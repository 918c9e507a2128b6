// Serves both command services over ZPB for the loopback tests of another process.
//
// usage: zpb_rr_peer PORT
// Serves at zpb.rr://127.0.0.1:PORT under these names (S is PsCmds or SaCmds):
//   /S         synchronous: true when the call carries the sample arguments, else false
//   /SThrow    synchronous: throws orv::dax::TimeoutException "t"
//   /SStd      synchronous: throws std::runtime_error "lost text"
//   /SLater    asynchronous: true for the sample arguments, completed 20 ms later on another thread
//   /SSilent   asynchronous: never completes
// Prints "READY" once serving and runs until its standard input closes.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/rr/Server.h"

namespace {

template <class Calls>
std::set<std::string> sampleTexts(const Calls& calls) {
  std::set<std::string> texts;
  for (const auto& c : calls) texts.insert(c.text);
  return texts;
}

// Completes promises on a thread of its own, 20 ms after they were made; keeps the silent ones
// until shutdown.
class Completer {
 public:
  Completer() : m_worker([this] { work(); }) {}
  ~Completer() { shutdown(); }

  // Ends the work while the server that waits for it still lives; later calls answer false at once.
  void shutdown() {
    std::vector<boost::promise<bool>> silent;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_closed) return;
      m_closed = true;
      silent.swap(m_silent);
    }
    m_wake.notify_all();
    m_worker.join();
  }

  boost::future<bool> later(bool value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return boost::make_ready_future(false);
    m_due.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(20), boost::promise<bool>(), value});
    m_wake.notify_all();
    return m_due.back().promise.get_future();
  }

  boost::future<bool> never() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return boost::make_ready_future(false);
    m_silent.emplace_back();
    return m_silent.back().get_future();
  }

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    boost::promise<bool> promise;
    bool value;
  };

  void work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_closed || !m_due.empty()) {
      if (m_due.empty()) {
        m_wake.wait(lock);
        continue;
      }
      if (std::chrono::steady_clock::now() < m_due.front().at) {
        m_wake.wait_until(lock, m_due.front().at);
        continue;
      }
      Due due = std::move(m_due.front());
      m_due.pop_front();
      lock.unlock();
      due.promise.set_value(due.value);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_closed = false;
  std::deque<Due> m_due;
  std::vector<boost::promise<bool>> m_silent;
  std::thread m_worker;
};

template <class Sync, class Async, class Texts>
void serve(orv::dax::rr::Server& server, const std::string& name, const Texts& texts, Completer& completer) {
  using orv::dax::QapFactory;
  QapFactory::registerService<typename Sync::Service>(
      server, "/" + name, std::make_shared<Sync>([texts](const std::string& call) { return texts.count(call) > 0; }));
  QapFactory::registerService<typename Sync::Service>(server, "/" + name + "Throw",
                                                      std::make_shared<Sync>([](const std::string&) -> bool {
                                                        throw orv::dax::TimeoutException("t");
                                                      }));
  QapFactory::registerService<typename Sync::Service>(
      server, "/" + name + "Std",
      std::make_shared<Sync>([](const std::string&) -> bool { throw std::runtime_error("lost text"); }));
  QapFactory::registerService<typename Async::Service, false>(
      server, "/" + name + "Later",
      std::make_shared<Async>([texts, &completer](const std::string& call) { return completer.later(texts.count(call) > 0); }));
  QapFactory::registerService<typename Async::Service, false>(
      server, "/" + name + "Silent", std::make_shared<Async>([&completer](const std::string&) { return completer.never(); }));
}

struct PsSync : brixlcsif::rrtest::RecordingPsCmds {
  using Service = brixlcsif::PsCmds;
  using RecordingPsCmds::RecordingPsCmds;
};
struct PsAsync : brixlcsif::rrtest::RecordingAsyncPsCmds {
  using Service = brixlcsif::AsyncPsCmds;
  using RecordingAsyncPsCmds::RecordingAsyncPsCmds;
};
struct SaSync : brixlcsif::rrtest::RecordingSaCmds {
  using Service = brixlcsif::SaCmds;
  using RecordingSaCmds::RecordingSaCmds;
};
struct SaAsync : brixlcsif::rrtest::RecordingAsyncSaCmds {
  using Service = brixlcsif::AsyncSaCmds;
  using RecordingAsyncSaCmds::RecordingAsyncSaCmds;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zpb_rr_peer PORT\n";
    return 2;
  }
  try {
    auto dax = orv::dax::loadDax("zpb");
    const orv::dax::Uri uri(std::string("zpb.rr://127.0.0.1:") + argv[1] + "/PsCmds");
    Completer completer;
    auto server = dax->createServer(uri, {});
    serve<PsSync, PsAsync>(*server, "PsCmds",
                           sampleTexts(brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsSync, bool>()), completer);
    serve<SaSync, SaAsync>(*server, "SaCmds",
                           sampleTexts(brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsSync, bool>()), completer);
    std::cout << "READY" << std::endl;
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    // Unfinished promises must still find the server's executor.
    completer.shutdown();
  } catch (const std::exception& e) {
    std::cerr << "zpb_rr_peer: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
