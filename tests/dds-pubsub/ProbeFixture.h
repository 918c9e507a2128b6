// In-process fixture of the DDS templates over the probe type: a middleware object in a
// domain of this test process and a topic per test.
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
#include "brix/testing/Raised.h"
#include "brix/testing/Wait.h"

namespace ddstest {

using Probe = probe::Probe;
using ProbeImpl = probe::ddsimpl::Probe;
using QoSList = std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>;
using orv::dax::Dax;
using brix::testing::eventually;
using brix::testing::raised;

class ProbeFixture : public ::testing::Test {
 protected:
  // Runs once, before the first test of each suite that uses this fixture builds its middleware
  // object.
  static void SetUpTestSuite() { orv::dax::dds::testing::claimDomainId(); }

  ProbeFixture()
      : dax(std::make_shared<orv::dax::DdsDax>()),
        uri("dds.ps:///PROBE_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  // Every entity the fixture makes passes these properties, with the acknowledgement wait set to
  // zero milliseconds on top of any extra entries.
  Dax::Properties props(Dax::Properties extra = {}) const {
    extra.emplace("dds.wait_for_ack.timeout_ms", "0");
    return extra;
  }

  // The factory returns a raw pointer, and wrapping it here makes the test the owner; the QoS list
  // is empty unless given.
  std::unique_ptr<orv::dax::ps::Publisher<Probe>> publisher(const QoSList& qos = {}) {
    return std::unique_ptr<orv::dax::ps::Publisher<Probe>>(
        orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(dax, uri, qos, props()));
  }

  std::unique_ptr<orv::dax::ps::Subscriber<Probe>> subscriber(const QoSList& qos = {}) {
    return std::unique_ptr<orv::dax::ps::Subscriber<Probe>>(
        orv::dax::ps::createDdsSubscriber<Probe, ProbeImpl>(dax, uri, qos, props()));
  }

  // Unlike the other two factories, this one takes no QoS and always passes an empty list.
  std::unique_ptr<orv::dax::ps::MrvSubscriber<Probe>> mrvSubscriber() {
    return std::unique_ptr<orv::dax::ps::MrvSubscriber<Probe>>(
        orv::dax::ps::createDdsMrvSubscriber<Probe, ProbeImpl>(dax, uri, {}, props()));
  }

  // Publishes counts first..first+n-1.
  static void publishCounts(orv::dax::ps::Publisher<Probe>& pub, uint32_t n, uint32_t first = 0) {
    // One entity is reused for every sample, with its fields overwritten before each publish.
    auto sample = pub.createDataEntity();
    for (uint32_t i = 0; i < n; ++i) {
      sample->setCount(first + i);
      // The value is always half the count, so publishCounts(pub, 2, 100) sends counts 100 and 101
      // with values 50.0 and 50.5.
      sample->setValue(0.5 * (first + i));
      pub.publish(*sample, std::chrono::milliseconds(0));
    }
  }

  // Held as a shared pointer so a test can hand it to the factories and drop its own hold by
  // resetting it.
  std::shared_ptr<orv::dax::DdsDax> dax;
  orv::dax::Uri uri;
};

}  // namespace ddstest
