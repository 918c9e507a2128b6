// The data-access client against the controller simulator, created by the OPC UA
// middleware as a program asks for it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <dax/DaxException.h>
#include <dax/DaxLoader.h>
#include <dax/OpcUaUriHelper.h>
#include <dax/ps/OpcUaSerializer.h>
#include <dax/rr/da/DataAccessSync.h>
#include <dax/rr/qos/QoS.h>
#include <dax/util/OpcUaClient.h>
#include <lcs_sim/LcsSimulator.h>

using namespace std::chrono_literals;
using brix::test::LcsSimulator;
using orv::dax::rr::da::DataAccessSync;
using orv::dax::rr::da::SampleInfo;
namespace json = boost::json;

namespace {

// The three Double-array variables of the simulator that the tests read and write; the expected
// error messages show them in namespace 4.
const std::vector<std::string> kDaNodes = {"IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
                                           "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
                                           "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force"};

// An entity of `count` Double-array fields (one may be made a UInt64 scalar), each held as
// its own data value; like a real entity it refuses a value of another type than its field's.
class DoubleArrays : public orv::dax::ps::OpcUaSerializer {
 public:
  // Each field starts as a one-element array of 100 + i (field 3 holds {103}), so a test can tell
  // a field that a read or write left alone from one it filled.
  explicit DoubleArrays(std::size_t count) : m_values(count) {
    for (std::size_t i = 0; i < count; ++i) set(i, {double(100 + i)});
  }
  ~DoubleArrays() override {
    for (auto& v : m_values) UA_DataValue_clear(&v);
  }
  std::size_t getDataValueCount() const override { return m_values.size(); }
  // Receives getDataValueCount() records from the client, record i into field i.
  void setOpcUaDataValues(const UA_DataValue* values) override {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
      // Comparing the UA_DataType pointers refuses, for example, a Double array for a field that
      // setUInt64 made a UInt64, and it throws before field i or any later field changes.
      if (values[i].value.type != m_values[i].value.type) throw std::runtime_error("wrong type");
      // The copy is made before the old value is cleared, so field i still holds its old value if
      // the copy fails.
      UA_DataValue copy;
      ASSERT_EQ(UA_DataValue_copy(&values[i], &copy), UA_STATUSCODE_GOOD);
      UA_DataValue_clear(&m_values[i]);
      m_values[i] = copy;
    }
  }
  const UA_DataValue* getOpcUaDataValues() const override { return m_values.data(); }

  // Returns field i as doubles; meaningful only for a field that holds a Double array.
  std::vector<double> field(std::size_t i) const {
    const UA_Variant& v = m_values[i].value;
    const auto* d = static_cast<const double*>(v.data);
    // An empty array yields an empty vector without its data pointer being read.
    return v.arrayLength == 0 ? std::vector<double>() : std::vector<double>(d, d + v.arrayLength);
  }
  void set(std::size_t i, const std::vector<double>& values) {
    // Clearing frees the old value and init starts from an empty record, so no status or timestamp
    // of an earlier value stays with the new one.
    UA_DataValue_clear(&m_values[i]);
    UA_DataValue_init(&m_values[i]);
    ASSERT_EQ(UA_Variant_setArrayCopy(&m_values[i].value, values.data(), values.size(), &UA_TYPES[UA_TYPES_DOUBLE]),
              UA_STATUSCODE_GOOD);
    // The array copy alone leaves hasValue false after init; without this the record would carry
    // no value.
    m_values[i].hasValue = true;
  }
  void setUInt64(std::size_t i, UA_UInt64 value) {
    UA_DataValue_clear(&m_values[i]);
    UA_DataValue_init(&m_values[i]);
    ASSERT_EQ(UA_Variant_setScalarCopy(&m_values[i].value, &value, &UA_TYPES[UA_TYPES_UINT64]), UA_STATUSCODE_GOOD);
    m_values[i].hasValue = true;
  }
  // Reads the scalar that setUInt64 stored; meaningful only for such a field.
  UA_UInt64 uint64(std::size_t i) const { return *static_cast<const UA_UInt64*>(m_values[i].value.data); }

 private:
  std::vector<UA_DataValue> m_values{};
};

// Some other middleware's sample.
class ForeignEntity : public orv::dax::ps::DataEntityBase {};

// Turns doubles into the JSON array form that the simulator's setValue and setValues take.
json::array jsonArray(const std::vector<double>& values) {
  json::array a;
  for (double v : values) a.emplace_back(v);
  return a;
}

// The value of a Double-array node as the simulator reports it.
std::vector<double> numbers(const json::object& reported) {
  std::vector<double> out;
  // The simulator reports a node as an object whose "value" holds a data value with its own
  // "value" array; to_number also converts entries that JSON holds as integers.
  for (const auto& v : reported.at("value").at("value").as_array()) out.push_back(v.to_number<double>());
  return out;
}

class DataAccessSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No properties are given, so the defaults of the OPC UA property table apply.
    dax = orv::dax::loadDax("opcua", {});
    // The simulator's endpoint has no path; the tool's URIs end in "/".
    serverUri = "opc.rr://" + sim.endpoint().substr(std::string("opc.tcp://").size()) + "/";
  }

  // Node i of the list becomes field i of the entities read or written: ids {a, b} give serverUri
  // + "#ns=<index>;s=a,ns=<index>;s=b".
  std::string uriOf(const std::vector<std::string>& ids) const {
    orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
    for (const auto& id : ids) fragment.add(sim.namespaceIndex(), id);
    return serverUri + "#" + fragment.string();
  }

  // No properties are passed; createClient returns an untyped pointer to a DataAccessSync that the
  // caller owns, so it is wrapped here.
  std::unique_ptr<DataAccessSync> client(const std::string& uri, orv::dax::Dax::RrQoSList qos = {}) {
    using Traits = orv::dax::DaxTypeTraits<DataAccessSync, true>;
    return std::unique_ptr<DataAccessSync>(static_cast<DataAccessSync*>(
        dax->createClient(Traits::libraryName, Traits::name, orv::dax::Uri(uri), qos, {})));
  }

  // A QoS list holding only a ReplyTime, the bound on how long read and write wait for the server.
  static orv::dax::Dax::RrQoSList replyTime(std::chrono::milliseconds ms) {
    return {std::make_shared<orv::dax::rr::qos::ReplyTime>(ms)};
  }

  // Declared first, so it is constructed before SetUp reads its endpoint and destroyed after the
  // middleware.
  LcsSimulator sim;
  std::shared_ptr<orv::dax::Dax> dax;
  std::string serverUri;
};

}  // namespace

// The middleware finds the client's library by these strings, so they must stay "da" and
// "DataAccessSync".
TEST(DataAccessSync, TypeNamesAreThoseOfTheDataAccessLibrary) {
  using Traits = orv::dax::DaxTypeTraits<DataAccessSync, true>;
  EXPECT_STREQ(Traits::libraryName, "da");
  EXPECT_STREQ(Traits::name, "DataAccessSync");
}

TEST_F(DataAccessSyncTest, ReadsTheNamedNodesIntoTheFirstFieldsAndLeavesTheOthers) {
  // Each node gets a different source time, with node 1 the newest, so the check below shows that
  // info takes the newest rather than the first.
  const double sourceTimeMs = 1700000000123.0;
  sim.setValues(json::array{
      json::object{{"nodeId", kDaNodes[0]}, {"value", jsonArray({1.5, 2.5})}, {"sourceTimeMs", sourceTimeMs - 1000}},
      json::object{{"nodeId", kDaNodes[1]}, {"value", jsonArray({})}, {"sourceTimeMs", sourceTimeMs}},
      json::object{{"nodeId", kDaNodes[2]}, {"value", jsonArray({7, 8, 9, 10})}, {"sourceTimeMs", sourceTimeMs - 5}}});
  // Five fields for three nodes: fields 3 and 4 must keep 103 and 104.
  DoubleArrays entity(5);
  SampleInfo info;
  auto da = client(uriOf(kDaNodes), replyTime(10s));
  EXPECT_TRUE(da->read(entity, info));
  EXPECT_EQ(entity.field(0), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(entity.field(1), std::vector<double>());
  EXPECT_EQ(entity.field(2), (std::vector<double>{7, 8, 9, 10}));
  EXPECT_EQ(entity.field(3), std::vector<double>{103});
  EXPECT_EQ(entity.field(4), std::vector<double>{104});
  // Node 1's source time of 1700000000123 ms becomes 1700000000.123 s.
  EXPECT_NEAR(info.sourceTimestamp, sourceTimeMs / 1000.0, 1e-6);  // the newest of the three
}

TEST_F(DataAccessSyncTest, AnEntityOfExactlyTheNodeCountIsReadWhole) {
  // Without setValues the test expects every node to hold fifteen zeros, and all three fields of
  // this entity to be overwritten with them.
  DoubleArrays entity(3);
  SampleInfo info;
  EXPECT_TRUE(client(uriOf(kDaNodes), replyTime(10s))->read(entity, info));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(entity.field(i), std::vector<double>(15, 0.0)) << i;
}

TEST_F(DataAccessSyncTest, AValueOfAnotherTypeThanItsFieldIsLeftOutAndReported) {
  sim.setValue(kDaNodes[0], jsonArray({1}));
  sim.setValue(kDaNodes[2], jsonArray({3}));
  DoubleArrays entity(4);
  // Field 1 becomes a UInt64 scalar, so node 1's Double array is refused: the read returns false,
  // field 1 keeps 77, and the values of nodes 0 and 2 are still taken.
  entity.setUInt64(1, 77);
  SampleInfo info;
  EXPECT_FALSE(client(uriOf(kDaNodes), replyTime(10s))->read(entity, info));
  EXPECT_EQ(entity.field(0), std::vector<double>{1});
  EXPECT_EQ(entity.uint64(1), 77u);
  EXPECT_EQ(entity.field(2), std::vector<double>{3});
  EXPECT_EQ(entity.field(3), std::vector<double>{103});
}

// An Uncertain status does not raise: the value is taken, yet the read returns false.
TEST_F(DataAccessSyncTest, UncertainValuesAreTakenAndReported) {
  sim.setValues(json::array{
      json::object{{"nodeId", kDaNodes[1]}, {"value", jsonArray({4})}, {"status", "UncertainLastUsableValue"}}});
  DoubleArrays entity(3);
  SampleInfo info;
  EXPECT_FALSE(client(uriOf(kDaNodes), replyTime(10s))->read(entity, info));
  EXPECT_EQ(entity.field(1), std::vector<double>{4});
}

TEST_F(DataAccessSyncTest, ABadValueRaisesAndLeavesTheEntityAsItWas) {
  sim.setValue(kDaNodes[0], jsonArray({1, 2}));
  // Node 2 reads with a Bad status while node 0 is Good.
  sim.setValues(json::array{json::object{{"nodeId", kDaNodes[2]}, {"value", jsonArray({3})}, {"status", "BadSensorFailure"}}});
  DoubleArrays entity(4);
  SampleInfo info;
  // A marker value, to show that a failed read leaves info untouched as well.
  info.sourceTimestamp = 42.0;
  auto da = client(uriOf(kDaNodes), replyTime(10s));
  try {
    da->read(entity, info);
    FAIL() << "no exception";
  } catch (const orv::dax::util::OpcUaException& e) {
    EXPECT_STREQ(e.what(),
                 "data access read of ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force failed: BadSensorFailure");
  }
  // Even field 0, whose node was Good, keeps its initial value: the Bad status raises before any
  // field is written.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(entity.field(i), std::vector<double>{double(100 + i)}) << i;
  EXPECT_EQ(info.sourceTimestamp, 42.0);
}

TEST_F(DataAccessSyncTest, RefusesEntitiesItCannotFill) {
  auto da = client(uriOf(kDaNodes), replyTime(10s));
  SampleInfo info;
  // Two fields for a URI of three nodes.
  DoubleArrays small(2);
  try {
    da->read(small, info);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "data-access URI names 3 nodes, but the data entity has 2 fields");
  }
  // The refused read changed nothing.
  EXPECT_EQ(small.field(0), std::vector<double>{100});
  // Not an OpcUaSerializer, so read and write cannot fill or take it.
  ForeignEntity foreign;
  try {
    da->read(foreign, info);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "data access needs a data entity of the OPC UA middleware");
  }
  EXPECT_THROW(da->write(foreign), std::invalid_argument);
  // write refuses the same entities as read.
  EXPECT_THROW(da->write(small), std::invalid_argument);
}

TEST(DataAccessSync, RefusesUrisItCannotUse) {
  auto dax = orv::dax::loadDax("opcua", {});
  // Only construction is tested; the client is deleted at once.
  auto create = [&](const std::string& uri) {
    using Traits = orv::dax::DaxTypeTraits<DataAccessSync, true>;
    delete static_cast<DataAccessSync*>(dax->createClient(Traits::libraryName, Traits::name, orv::dax::Uri(uri), {}, {}));
  };
  const std::string pubSub = "opc.ps://127.0.0.1:4840/#ns=4;s=x";
  try {
    create(pubSub);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "URI is not a data-access URI. Uri:" + pubSub);
  }
  EXPECT_THROW(create("opc.rr://127.0.0.1:4840/"), std::invalid_argument);  // no node
  EXPECT_THROW(create("opc.rr://127.0.0.1/#ns=4;s=x"), std::invalid_argument);  // no port
}

TEST_F(DataAccessSyncTest, WritesTheFirstFieldsToTheNamedNodes) {
  DoubleArrays entity(5);
  entity.set(0, {0.25, 0.5});
  // An empty array is written as well; the URI names only nodes 0 and 1, so fields 2 to 4 are not
  // sent and node 2 keeps fifteen zeros.
  entity.set(1, {});
  auto da = client(uriOf({kDaNodes[0], kDaNodes[1]}), replyTime(10s));
  da->write(entity);
  EXPECT_EQ(numbers(sim.getValue(kDaNodes[0])), (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(numbers(sim.getValue(kDaNodes[1])), std::vector<double>());
  EXPECT_EQ(numbers(sim.getValue(kDaNodes[2])), std::vector<double>(15, 0.0));
  // The test expects the simulator to have recorded exactly two writes, so nothing reached node 2.
  EXPECT_EQ(sim.writes().size(), 2u);

  // The next write to node 1 fails with this status, and the error names that node.
  sim.failNextWrite(kDaNodes[1], "BadUserAccessDenied");
  try {
    da->write(entity);
    FAIL() << "no exception";
  } catch (const orv::dax::util::OpcUaException& e) {
    EXPECT_STREQ(e.what(),
                 "data access write of ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length failed: "
                 "BadUserAccessDenied");
  }
}

TEST_F(DataAccessSyncTest, AReadNotAnsweredWithinTheReplyTimeRaisesTimeout) {
  DoubleArrays entity(3);
  SampleInfo info;
  // A first client connects the middleware's client of the server, which the second shares:
  // its short reply time then covers the read alone.
  auto connected = client(uriOf(kDaNodes), replyTime(20s));
  connected->read(entity, info);
  auto da = client(uriOf(kDaNodes), replyTime(300ms));
  // After the first read, field 0 holds fifteen zeros; setting {100} shows that the timed-out read
  // leaves it alone.
  entity.set(0, {100});
  // Delays one Read response by 3 s, ten times the second client's 300 ms reply time.
  sim.delayService("Read", 3000ms, 1);
  try {
    da->read(entity, info);
    FAIL() << "no exception";
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "timeout when waiting for data");
  }
  EXPECT_EQ(entity.field(0), std::vector<double>{100});
}

// This test starts no simulator; creation still succeeds because the middleware's client connects
// in the background.
TEST(DataAccessSync, CreatesDataEntitiesThroughItsMiddleware) {
  auto dax = orv::dax::loadDax("opcua", {});
  using Traits = orv::dax::DaxTypeTraits<DataAccessSync, true>;
  std::unique_ptr<DataAccessSync> da(static_cast<DataAccessSync*>(
      dax->createClient(Traits::libraryName, Traits::name, orv::dax::Uri("opc.rr://127.0.0.1:4840/#ns=4;s=x"), {}, {})));
  // No plug-in of that interface: the middleware's error passes through.
  EXPECT_THROW(da->createDataEntity("nosuchlib", "nosuchlib_Type"), orv::dax::DaxException);
}
