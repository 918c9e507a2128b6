// A subscriber of a topic of one node takes the sample from the notified value itself (no LCS
// topic has one node): a test topic of one Double field over the simulator's Int32 control state.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <LogCapture.h>
#include <lcs_sim/LcsSimulator.h>

#include "dax/OpcUaDax.h"
#include "dax/OpcUaUriHelper.h"
#include "dax/ps/OpcUaDataEntity.h"
#include "dax/ps/OpcUaFields.h"
#include "dax/ps/OpcUaSubscriber.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"

namespace {

using namespace std::chrono_literals;

// Interface of the test topic's sample: one double, read and written through getLevel and
// setLevel.
class Level : public orv::dax::ps::DataEntity<Level> {
 public:
  virtual double getLevel() const = 0;
  virtual void setLevel(double value) = 0;
};

// Keyless OPC UA entity of one Double field: the subscriber fills it through setOpcUaDataValues
// and reads it back through getOpcUaDataValues.
class LevelEntity : public Level, public orv::dax::ps::OpcUaDataEntity<Level> {
 public:
  std::unique_ptr<Level> clone() const override { return std::make_unique<LevelEntity>(*this); }
  // With no key, no two samples count as the same instance, and cloneKey below yields a default
  // entity.
  bool keyEquals(const Level&) const override { return false; }
  std::unique_ptr<Level> cloneKey() const override { return std::make_unique<LevelEntity>(); }
  bool hasKey() const override { return false; }
  double getLevel() const override { return m_level; }
  void setLevel(double value) override { m_level = value; }
  // One value per sample, so values[0] below is the only element read.
  std::size_t getDataValueCount() const override { return 1; }
  void setOpcUaDataValues(const UA_DataValue* values) override {
    // Checks that the variant holds a Double before the cast below reads its data as one; here the
    // node is Int32, so the check fails, and its text, naming the field "level", reaches the
    // monitor's error log.
    orv::dax::icd::opcua::ensureCorrectType("level", values[0].value, &UA_TYPES[UA_TYPES_DOUBLE]);
    m_level = *static_cast<const double*>(values[0].value.data);
  }
  const UA_DataValue* getOpcUaDataValues() const override {
    // Rebuilt on every call. The variant points at m_level without owning it (NODELETE), so the
    // returned record is valid only while this entity lives and m_level stays in place.
    m_record = UA_DataValue{};
    m_record.value.type = &UA_TYPES[UA_TYPES_DOUBLE];
    m_record.value.storageType = UA_VARIANT_DATA_NODELETE;
    m_record.value.data = const_cast<double*>(&m_level);
    m_record.hasValue = true;
    return &m_record;
  }
  void copy(const Level& other) override { m_level = other.getLevel(); }

 private:
  double m_level = 0.0;
  mutable UA_DataValue m_record{};
};

TEST(OpcUaSingleNode, AValueThatDoesNotConvertIsLoggedByTheMonitorAndQueuedWithoutData) {
  brix::test::LcsSimulator sim;
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  // An Int32 node read through a Double field, so every notified value fails the type check.
  fragment.add(sim.namespaceIndex(), "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate");  // Int32
  const orv::dax::Uri uri("opc.ps://127.0.0.1:" + std::to_string(sim.port()) + "/#" + fragment.string());
  // The capture starts before the subscriber exists, so the monitor's first error is caught.
  zpbtest::LogCapture monitorLog("daxOpcuaDataMonitor");
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  auto subscriber = std::make_shared<orv::dax::ps::OpcUaSubscriber<Level, LevelEntity>>(
      uri, std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>{}, orv::dax::Dax::Properties{}, dax);
  subscriber->setInitialized();

  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Level>>> events;
  // Waits up to 15 s for one event; the refused value still yields a sample, alive but without
  // valid data.
  subscriber->readDataEvents(orv::dax::ps::DataEventFilter<Level>(), events, 1, 15000ms);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0]->hasValidData());
  EXPECT_EQ(events[0]->getInstanceState(), orv::dax::ps::InstanceState::ALIVE);
  EXPECT_EQ(monitorLog.texts(log4cplus::ERROR_LOG_LEVEL),
            std::vector<std::string>{
                "Can't set sample value from OpcUa value: field level: expected data type Double, received Int32"});
  subscriber->close();
}

}  // namespace

#pragma GCC diagnostic pop
