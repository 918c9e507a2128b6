// Fixture of the end-to-end tests: a peer process publishes at a free loopback port, the
// test process subscribes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ZpbTestSupport.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"

namespace zpbtest {

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::Uri;
using orv::dax::ps::MrvSubscriber;
using orv::dax::ps::Subscriber;
using QoSList = std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>;

// Seed of the probe samples that waitJoined publishes. The queued overload reads and discards them
// before a test goes on.
constexpr int kProbe = -1;

class ZpbEndToEnd : public ::testing::Test {
 protected:
  // One peer process serves the whole suite. This step picks a free loopback port, loads the dax
  // for that base URI, starts the peer with the base and waits for its "ready" line. A failed
  // ASSERT here only returns from this function.
  static void SetUpTestSuite() {
    quietLogs();
    s_base = loopbackBase(freePort());
    orv::dax::loadDaxForUri(s_base + "/x");
    s_peer = new zpbbench::ChildProcess({ZPB_PUBSUB_PEER, s_base});
    ASSERT_EQ(s_peer->readLine(), "ready");
  }

  static void TearDownTestSuite() {
    delete s_peer;
    s_peer = nullptr;
  }

  template <class T>
  static Uri uri() {
    return Uri(s_base + "/" + MemoryOf<T>::name);
  }

  template <class T>
  static std::unique_ptr<Subscriber<T>> subscriber(const QoSList& qos = {},
                                                   const orv::dax::Dax::Properties& properties = {}) {
    return QapFactory::getInstance().getSubscriber<T>(uri<T>(), qos, properties);
  }

  // Has the peer publish T's sample for seed and expects the answer "ok". Seed 7 with stamp "2.5"
  // sends "pub PsMeasurements 7 2.5"; an empty stamp leaves off the last word.
  template <class T>
  static void publish(int seed, const std::string& stamp = "") {
    ASSERT_EQ(s_peer->call(std::string("pub ") + MemoryOf<T>::name + " " + std::to_string(seed) +
                           (stamp.empty() ? "" : " " + stamp)),
              "ok");
  }

  // Sends "raw <topic> <kind> <seed>", which asks the peer for a message of the named kind, and
  // expects "ok".
  template <class T>
  static void raw(const std::string& kind, int seed) {
    ASSERT_EQ(s_peer->call(std::string("raw ") + MemoryOf<T>::name + " " + kind + " " + std::to_string(seed)), "ok");
  }

  // Publishes probes until the subscriber receives one (a subscription joins a little after
  // it is made), then empties its queue.
  template <class T>
  static void waitJoined(Subscriber<T>& sub) {
    // Each outer try publishes a new probe and waits up to 100 ms for it. A probe lost before the
    // subscription joined is simply followed by another one.
    ASSERT_TRUE(eventually([&] {
      publish<T>(kProbe);
      return eventually([&] { return !sub.read(0).empty(); }, 100ms);
    }));
    // The pause lets probes from earlier tries arrive, so the read(0) that follows drains them too
    // and the queue starts empty.
    std::this_thread::sleep_for(100ms);
    sub.read(0);
  }

  template <class T>
  static void waitJoined(MrvSubscriber<T>& sub) {
    // No drain follows here: the next sample a test publishes takes the probe's place as the most
    // recent value.
    ASSERT_TRUE(eventually([&] {
      publish<T>(kProbe);
      return eventually([&] { return !sub.readMostRecent(0ms).empty(); }, 100ms);
    }));
  }

  template <class T>
  static std::vector<std::shared_ptr<T>> readAtLeast(Subscriber<T>& sub, size_t n) {
    std::vector<std::shared_ptr<T>> got;
    // The result of eventually is ignored. On timeout the caller gets fewer than n samples and
    // must check the size itself.
    eventually([&] {
      for (auto& s : sub.read(0)) got.push_back(s);
      return got.size() >= n;
    });
    return got;
  }

  // Shared by every test of the suite and set once in SetUpTestSuite.
  static inline std::string s_base;
  static inline zpbbench::ChildProcess* s_peer = nullptr;
};

}  // namespace zpbtest
