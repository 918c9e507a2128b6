// In-process fixture of the DDS templates over the probe type: a middleware object in a
// domain of this test process, a topic per test, and bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProbeTopic.h"
#include "dax/DdsDax.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/DdsMrvSubscriber.h"
#include "dax/ps/DdsPublisher.h"
#include "dax/ps/DdsSubscriber.h"

namespace ddstest {

using Probe = probe::Probe;
using ProbeImpl = probe::ddsimpl::Probe;
using QoSList = std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>;
using orv::dax::Dax;

// True once pred holds, polling every few milliseconds for at most `limit`.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

class ProbeFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { orv::dax::dds::testing::claimDomainId(); }

  ProbeFixture()
      : dax(std::make_shared<orv::dax::DdsDax>()),
        uri("dds.ps:///PROBE_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  Dax::Properties props(Dax::Properties extra = {}) const {
    extra.emplace("dds.wait_for_ack.timeout_ms", "0");
    return extra;
  }

  std::unique_ptr<orv::dax::ps::Publisher<Probe>> publisher(const QoSList& qos = {}) {
    return std::unique_ptr<orv::dax::ps::Publisher<Probe>>(
        orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(dax, uri, qos, props()));
  }

  std::unique_ptr<orv::dax::ps::Subscriber<Probe>> subscriber(const QoSList& qos = {}) {
    return std::unique_ptr<orv::dax::ps::Subscriber<Probe>>(
        orv::dax::ps::createDdsSubscriber<Probe, ProbeImpl>(dax, uri, qos, props()));
  }

  std::unique_ptr<orv::dax::ps::MrvSubscriber<Probe>> mrvSubscriber() {
    return std::unique_ptr<orv::dax::ps::MrvSubscriber<Probe>>(
        orv::dax::ps::createDdsMrvSubscriber<Probe, ProbeImpl>(dax, uri, {}, props()));
  }

  // Publishes counts first..first+n-1.
  static void publishCounts(orv::dax::ps::Publisher<Probe>& pub, uint32_t n, uint32_t first = 0) {
    auto sample = pub.createDataEntity();
    for (uint32_t i = 0; i < n; ++i) {
      sample->setCount(first + i);
      sample->setValue(0.5 * (first + i));
      pub.publish(*sample, std::chrono::milliseconds(0));
    }
  }

  std::shared_ptr<orv::dax::DdsDax> dax;
  orv::dax::Uri uri;
};

// The text of the exception f raises, "" when it raises nothing.
template <class E, class F>
std::string raised(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

}  // namespace ddstest
