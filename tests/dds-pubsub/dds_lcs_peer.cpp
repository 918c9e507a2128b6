// Peer of the cross-process DDS tests: echoes every sample of the four LCS topics from
// LCS_IN_<Type> to LCS_OUT_<Type>, reading with one method; the event-based methods keep the
// source timestamp. Entities come from the middleware core (plug-in exports).
//
//   dds_lcs_peer <method> [<profile library>]
//   methods: read loaned events-cache events-timeout events-count events-count-timeout poll async notifier
// Prints "ready" once its entities exist and ends when its input closes (at most after 60 s).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/initializer.h>

#include "LcsPeerProtocol.h"
#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::ps::DataEvent;
using orv::dax::ps::Subscriber;

class Echo {
 public:
  virtual ~Echo() = default;
  virtual void step() = 0;
};

template <class T>
class TypedEcho : public Echo {
 public:
  TypedEcho(orv::dax::QapFactory& factory, const std::string& type, std::string method,
            const orv::dax::Dax::Properties& props)
      : m_method(std::move(method)) {
    m_sub = factory.getSubscriber<T>(orv::dax::Uri(ddstest::inUri(type)), {}, props);
    m_pub = factory.getPublisher<T>(orv::dax::Uri(ddstest::outUri(type)), {}, props);
    auto forward = [this](Subscriber<T>&, const DataEvent<T>& e) { echo(e); };
    if (m_method == "poll") m_subscription = m_sub->subscribe({}, forward);
    if (m_method == "async") m_subscription = m_sub->subscribeAsync({}, forward);
    if (m_method == "notifier") {
      m_subscription = m_sub->subscribeAsync({}, [this](Subscriber<T>& s) {
        for (const auto& sample : s.read(0)) m_pub->publish(*sample, 0ms);
      });
    }
  }

  void step() override {
    std::vector<std::shared_ptr<DataEvent<T>>> events;
    if (m_method == "read") {
      for (const auto& sample : m_sub->read(0)) m_pub->publish(*sample, 0ms);
    } else if (m_method == "loaned") {
      while (auto loan = m_sub->loanedRead()) {
        m_pub->publish(loan->getData(), 0ms);
        loan->close();
      }
    } else if (m_method == "events-cache") {
      m_sub->readDataEvents({}, events, 0, 0ms);
    } else if (m_method == "events-timeout") {
      m_sub->readDataEvents({}, events, 0, 50ms);
    } else if (m_method == "events-count") {
      m_sub->readDataEvents({}, events, 1, 0ms);
    } else if (m_method == "events-count-timeout") {
      m_sub->readDataEvents({}, events, 1, 100ms);
    } else if (m_method == "poll") {
      m_sub->poll(0, 50ms);
    } else {
      std::this_thread::sleep_for(50ms);
    }
    for (const auto& e : events) echo(*e);
  }

 private:
  void echo(const DataEvent<T>& e) { m_pub->publish(e.getSourceTimestamp(), *e.getData(), 0ms); }

  std::string m_method;
  std::unique_ptr<orv::dax::ps::Subscriber<T>> m_sub;
  std::unique_ptr<orv::dax::ps::Publisher<T>> m_pub;
  std::unique_ptr<orv::dax::ps::Subscription> m_subscription;
};

}  // namespace

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  if (argc < 2) {
    std::cerr << "usage: dds_lcs_peer <method> [<profile library>]\n";
    return 2;
  }
  const std::string method = argv[1];
  const auto props = ddstest::lcsProperties(argc > 2 ? argv[2] : "");
  try {
    auto& factory = orv::dax::loadDaxForUri("dds.ps:///LCS", props);
    std::vector<std::unique_ptr<Echo>> echoes;
    echoes.push_back(std::make_unique<TypedEcho<brixlcsif::PsMeasurements>>(factory, "PsMeasurements", method, props));
    echoes.push_back(
        std::make_unique<TypedEcho<brixlcsif::SaMeasurements_slow>>(factory, "SaMeasurements_slow", method, props));
    echoes.push_back(
        std::make_unique<TypedEcho<brixlcsif::SaMeasurements_medium>>(factory, "SaMeasurements_medium", method, props));
    echoes.push_back(
        std::make_unique<TypedEcho<brixlcsif::SaMeasurements_fast>>(factory, "SaMeasurements_fast", method, props));
    // One thread per topic: a count-limited read waits until its own topic has a sample.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& echo : echoes) {
      threads.emplace_back([&stop, e = echo.get()] {
        while (!stop.load()) e->step();
      });
    }
    std::cout << "ready" << std::endl;
    std::thread watchdog([] {
      std::this_thread::sleep_for(60s);
      std::_Exit(3);
    });
    watchdog.detach();
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop.store(true);
    // A count-limited read does not return without a sample: leave without joining.
    std::fflush(stdout);
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
}
