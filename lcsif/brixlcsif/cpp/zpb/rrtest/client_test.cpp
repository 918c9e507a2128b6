// Clients against a scripted server over TCP loopback: the request's wire form, the reply
// codes, malformed replies, connection handling and closing.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "LogCapture.h"
#include "brixlcsif/zpb/SaCmdsClient.h"
#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "support/FakeServer.h"
#include "support/Middleware.h"
#include "support/Peer.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;
namespace pb = generated::zpb::brixlcsif;
namespace rr = orv::dax::zpb::rr;

namespace {

// The same bit patterns that zpb_message_test pins for PsCmds and SaCmds; a request's type_hash
// must carry them.
constexpr uint32_t kPsCmdsHash = 0xC5090611U;
constexpr uint32_t kSaCmdsHash = 0x97B44A18U;

// member picks the reply member: 1 sets rpc_setpower, 2 sets rpc_forcesetpoint, -1 adds empty
// data, and any other value (0 in the tables) leaves data out. A null message leaves the header
// message unset, which the client reports differently from an empty one.
std::string saReply(int code, const char* message, int member, bool retval) {
  pb::SaCmds_Reply reply;
  reply.mutable_header()->set_code(static_cast<rr::CompletionCode>(code));
  if (message) reply.mutable_header()->set_message(message);
  if (member == 1) reply.mutable_data()->mutable_rpc_setpower()->set_retval(retval);
  if (member == 2) reply.mutable_data()->mutable_rpc_forcesetpoint()->set_retval(retval);
  if (member == -1) reply.mutable_data();  // data present, no member
  return reply.SerializeAsString();
}

// A ReplyHeader serialized on its own rather than inside a Reply, to check that the client also
// accepts a payload that is only a header.
std::string bareHeader(int code, const char* message) {
  rr::ReplyHeader header;
  header.set_code(static_cast<rr::CompletionCode>(code));
  if (message) header.set_message(message);
  return header.SerializeAsString();
}

// The exception class a future holds, by name, and its text.
std::pair<std::string, std::string> failureOf(boost::future<bool>& f) {
  // Catch clauses are tried in order, so DaxException comes last and only takes what the classes
  // above do not match; "none" means get() returned a value.
  try {
    f.get();
  } catch (const orv::dax::HashMismatchException& e) {
    return {"HashMismatchException", e.what()};
  } catch (const orv::dax::DataEntityNullException& e) {
    return {"DataEntityNullException", e.what()};
  } catch (const orv::dax::UnhandledRemoteException& e) {
    return {"UnhandledRemoteException", e.what()};
  } catch (const orv::dax::TimeoutException& e) {
    return {"TimeoutException", e.what()};
  } catch (const orv::dax::IllegalStateException& e) {
    return {"IllegalStateException", e.what()};
  } catch (const orv::dax::DaxException& e) {
    return {"DaxException", e.what()};
  }
  return {"none", ""};
}

using brix::testing::readyWithin;

class Client : public ::testing::Test {
 protected:
  // m_port is declared before m_server, so it is set before the server is built on it; each test
  // gets a fresh port.
  Client() : m_port(brix::testing::freePort()), m_server(std::make_unique<rrtest::FakeServer>(m_port)) {}
  template <class C>
  std::unique_ptr<C> make(const std::string& service, const orv::dax::Dax::RrQoSList& qos = {},
                          const orv::dax::Dax::Properties& properties = {}) {
    // make returns a connected client; tests that need one before any server exists call
    // rrtest::client themselves.
    auto c = rrtest::client<C>(m_port, service, qos, properties);
    rrtest::connect(*c);
    return c;
  }
  rrtest::FakeServer& server() { return *m_server; }

  int m_port;
  // Held by unique_ptr, so a test can reset it to drop the connection and build a new server on
  // the same port.
  std::unique_ptr<rrtest::FakeServer> m_server;
};

TEST_F(Client, FirstRequestCarriesIdZeroAndTheServiceTypeHashOnly) {
  auto ps = make<brixlcsif::PsCmdsAsync>("PsCmds");
  auto result = ps->RPC_Stop(255);
  const auto request = server().receive();
  // Topic frame, sequence header, and serialized request.
  ASSERT_EQ(3u, request.frames.size());
  // Frame 0 is built from the hash of the service name with a leading slash.
  EXPECT_EQ(orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/PsCmds")), request.frames[0]);
  EXPECT_TRUE(request.header.has_sample_sequence_number());
  // Presence is checked as well as the value, because the first id is 0.
  EXPECT_EQ(0u, request.header.sample_sequence_number());
  EXPECT_EQ(kPsCmdsHash, request.header.type_hash());
  EXPECT_FALSE(request.header.has_topic_id_hash());
  EXPECT_FALSE(request.header.has_source_timestamp());
  EXPECT_FALSE(request.header.has_trace_context());
  pb::PsCmds_Request parsed;
  ASSERT_TRUE(parsed.ParseFromString(request.frames[2]));
  // The oneof case number of rpc_stop in PsCmds_Request.
  EXPECT_EQ(3, parsed.data().request_case());
  EXPECT_EQ(255u, parsed.data().rpc_stop().value());
  // The request message's own header stays empty; the id and type hash travel in frame 1.
  EXPECT_EQ(0u, parsed.header().ByteSizeLong());
}

TEST_F(Client, EachCommandSendsItsCaseAndReadsItsOwnMember) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  uint32_t expectedId = 0;
  // Each call carries its name and request case number; ids count up from 0 for this client.
  for (auto& call : brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsAsync, boost::future<bool>>()) {
    auto result = call.invoke(*sa);
    const auto request = server().receive();
    EXPECT_EQ(expectedId++, request.header.sample_sequence_number());
    EXPECT_EQ(kSaCmdsHash, request.header.type_hash());
    pb::SaCmds_Request parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.frames[2]));
    ASSERT_EQ(call.caseNumber, parsed.data().request_case()) << call.name;
    pb::SaCmds_Reply reply;
    reply.mutable_header()->set_code(rr::COMPLETED);
    // The member of the command's case, found by its number.
    auto* data = reply.mutable_data();
    // Sets the reply member with the same field number as the request case, so each command is
    // answered in its own member. This works only while reply data numbers its members like
    // request data.
    const auto* field = data->GetDescriptor()->FindFieldByNumber(call.caseNumber);
    auto* out = data->GetReflection()->MutableMessage(data, field);
    out->GetReflection()->SetBool(out, out->GetDescriptor()->FindFieldByName("retval"), true);
    server().reply(request, reply.SerializeAsString());
    ASSERT_TRUE(readyWithin(result, 10s)) << call.name;
    EXPECT_TRUE(result.get()) << call.name;
  }
}

TEST_F(Client, ArgumentsAreCopiedFromTheVisiblePartOfTheVector) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  // The view starts at element 2 and holds 4, so only 2, 3, 4 and 5 may be sent; the values
  // outside it would show up in the request if copied.
  orv::dax::shared_vector<double> storage(new double[8]{0, 1, 2, 3, 4, 5, 6, 7}, 2, 4);
  auto result = sa->RPC_ForceSetpoint(orv::dax::freeze(storage));
  pb::SaCmds_Request parsed;
  ASSERT_TRUE(parsed.ParseFromString(server().receive().frames[2]));
  const auto& value = parsed.data().rpc_forcesetpoint().value();
  EXPECT_EQ((std::vector<double>{2, 3, 4, 5}), std::vector<double>(value.begin(), value.end()));

  // An empty vector still selects its case (3), with no values.
  auto empty = sa->RPC_PositionSetpoint(orv::dax::shared_vector<const double>());
  ASSERT_TRUE(parsed.ParseFromString(server().receive().frames[2]));
  EXPECT_EQ(3, parsed.data().request_case());
  EXPECT_EQ(0, parsed.data().rpc_positionsetpoint().value_size());
}

TEST_F(Client, DegradedModeOutsideTheEnumerationIsRefusedBeforeSending) {
  auto ps = make<brixlcsif::PsCmdsAsync>("PsCmds");
  try {
    // 3 is not a DegradedModeSubSystem enumerator; the argument is checked before anything is
    // sent.
    ps->RPC_SetDegradedMode(true, static_cast<brixlcsif::DegradedModeSubSystem>(3));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("RPC_SetDegradedMode: sub_system is not a DegradedModeSubSystem value: 3", e.what());
  }
  // No frame reaches the server within 300 ms of the refused call.
  EXPECT_TRUE(server().quietFor(300ms));
  auto ok = ps->RPC_SetDegradedMode(false, brixlcsif::DegradedModeSubSystem::SA);
  pb::PsCmds_Request parsed;
  const auto request = server().receive();
  ASSERT_TRUE(parsed.ParseFromString(request.frames[2]));
  EXPECT_EQ(pb::DegradedModeSubSystem::SA, parsed.data().rpc_setdegradedmode().sub_system());
  EXPECT_EQ(0u, request.header.sample_sequence_number());  // the refused call took no id
}

struct ReplyCase {
  const char* label;
  std::string payload;
  // Each case sends one payload; exception is the class name failureOf reports, and text is that
  // exception's message.
  std::string exception;  // "none": the command's result is `result`
  std::string text;
  bool result;
};

TEST_F(Client, ReplyCodesBecomeResultsOrExceptions) {
  // Code 0 completes the call, and the result is the retval of rpc_setpower only; another member,
  // empty data or no data all give false. Codes 7, 8 and 9 map to their own exception classes, and
  // 3, 4 and 6 to plain DaxException. The text is "Code:N Message:" followed by the message, or
  // "Unknown error message" when none is set; an empty message stays empty.
  const std::vector<ReplyCase> cases = {
      {"completed, own member", saReply(0, nullptr, 1, true), "none", "", true},
      {"completed, member false", saReply(0, nullptr, 1, false), "none", "", false},
      {"completed, other member", saReply(0, nullptr, 2, true), "none", "", false},
      {"completed, no member", saReply(0, nullptr, -1, true), "none", "", false},
      {"completed, no data", saReply(0, nullptr, 0, true), "none", "", false},
      {"invalid request", saReply(4, "missing request frame", 0, false), "DaxException",
       "Code:4 Message:missing request frame", false},
      {"unknown method", saReply(6, nullptr, 0, false), "DaxException", "Code:6 Message:Unknown error message", false},
      {"unhandled", saReply(7, "type hash mismatch", 0, false), "UnhandledRemoteException",
       "Code:7 Message:type hash mismatch", false},
      {"unhandled, empty text", saReply(7, "", 0, false), "UnhandledRemoteException", "Code:7 Message:", false},
      {"data entity null", saReply(8, nullptr, 0, false), "DataEntityNullException",
       "Code:8 Message:Unknown error message", false},
      {"type hash mismatch", saReply(9, "type hash mismatch", 0, false), "HashMismatchException",
       "Code:9 Message:type hash mismatch", false},
      {"code not in the table", saReply(3, nullptr, 0, false), "DaxException", "Code:3 Message:Unknown error message",
       false},
      {"bare reply header", bareHeader(9, "type hash mismatch"), "HashMismatchException",
       "Code:9 Message:type hash mismatch", false},
      {"bare reply header, no text", bareHeader(7, nullptr), "UnhandledRemoteException",
       "Code:7 Message:Unknown error message", false},
  };
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  // One client for all cases, each call answered before the next one is made.
  for (const auto& c : cases) {
    auto result = sa->RPC_SetPower(true);
    server().reply(server().receive(), c.payload);
    ASSERT_TRUE(readyWithin(result, 10s)) << c.label;
    if (c.exception == "none") {
      EXPECT_EQ(c.result, result.get()) << c.label;
    } else {
      EXPECT_EQ(std::make_pair(c.exception, c.text), failureOf(result)) << c.label;
    }
  }
}

TEST_F(Client, SynchronousCommandsRaiseTheSameExceptions) {
  // The synchronous call blocks, so the answer comes from another thread.
  auto sa = make<brixlcsif::SaCmdsSync>("SaCmds", rrtest::replyTime(10s));
  std::thread answer([&] { server().reply(server().receive(), saReply(8, "gone", 0, false)); });
  try {
    sa->RPC_Stop(1);
    ADD_FAILURE();
  } catch (const orv::dax::DataEntityNullException& e) {
    EXPECT_STREQ("Code:8 Message:gone", e.what());
  }
  answer.join();
}

// The caller gives up at the reply time; the reply that comes later answers nobody, and
// the next command reads its own.
TEST_F(Client, ALateReplyToASynchronousCommandIsNotTakenForTheNextOne) {
  // Reply time of 1 s, after which the call gives up.
  auto sa = make<brixlcsif::SaCmdsSync>("SaCmds", rrtest::replyTime(1000ms));
  try {
    sa->RPC_SetPower(true);
    ADD_FAILURE();
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ("timeout", e.what());
  }
  // Answers the timed-out request with true after its caller has gone. The next call is answered
  // false, so a false result proves the late true was dropped.
  server().reply(server().receive(), saReply(0, nullptr, 1, true));
  std::thread answer([&] { server().reply(server().receive(), saReply(0, nullptr, 1, false)); });
  EXPECT_FALSE(sa->RPC_SetPower(true));
  answer.join();
}

TEST_F(Client, ClosingFailsASynchronousCommandInFlight) {
  // The closer waits until the request reaches the server, so the command is in flight when close
  // runs.
  auto sa = make<brixlcsif::SaCmdsSync>("SaCmds", rrtest::replyTime(20s));
  std::thread closer([&] {
    server().receive();
    sa->close();
  });
  try {
    sa->RPC_SetPower(true);
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ("Client disconnected", e.what());
  }
  closer.join();
  try {
    // After close, commands are refused with IllegalStateException without being sent.
    sa->RPC_SetPower(true);
    ADD_FAILURE();
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ("ClientAsync closed", e.what());
  }
}

// The caller reads its reply itself; a disconnection fails its command and wakes it, long
// before its reply time.
TEST_F(Client, LosingTheServerFailsASynchronousCommandInFlight) {
  auto sa = make<brixlcsif::SaCmdsSync>("SaCmds", rrtest::replyTime(60s));
  std::thread disconnect([&] {
    server().receive();
    // Destroying the fake server drops the connection while the command waits.
    m_server.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  try {
    sa->RPC_SetPower(true);
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ("Client disconnected", e.what());
  }
  // 30 s is half the 60 s reply time, so the failure came from the disconnection, not the timeout.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
  disconnect.join();
}

struct Malformed {
  const char* label;
  // Built from the request's id, so a case can make a header that would otherwise match.
  std::function<std::vector<std::string>(uint32_t id)> frames;
};

// Each of these is dropped: the request stays pending and its real reply still completes it.
TEST_F(Client, MalformedRepliesAreDroppedAndLeaveTheRequestPending) {
  const std::string good = saReply(0, nullptr, 1, true);
  const std::string f0 = rrtest::FakeServer::frame0();
  const std::vector<Malformed> cases = {
      {"frame 0 of 7 bytes", [&](uint32_t id) {
         // Frame 0 cut to its first 7 bytes, with the rest of the reply intact.
         return std::vector<std::string>{f0.substr(0, 7), rrtest::FakeServer::sequenceHeader(id), good};
       }},
      {"frame 0 alone", [&](uint32_t) { return std::vector<std::string>{f0}; }},
      {"no payload", [&](uint32_t id) { return std::vector<std::string>{f0, rrtest::FakeServer::sequenceHeader(id)}; }},
      {"header does not parse", [&](uint32_t) { return std::vector<std::string>{f0, std::string("\xff\xff", 2), good}; }},
      {"header without sequence number", [&](uint32_t) { return std::vector<std::string>{f0, "", good}; }},
      {"payload neither reply nor reply header",
       [&](uint32_t id) { return std::vector<std::string>{f0, rrtest::FakeServer::sequenceHeader(id), "\x07"}; }},
      {"another request id", [&](uint32_t id) {
         return std::vector<std::string>{f0, rrtest::FakeServer::sequenceHeader(id + 1000), good};
       }},
  };
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  for (const auto& c : cases) {
    auto result = sa->RPC_SetPower(true);
    const auto request = server().receive();
    // Raw frames to the same peer, in place of a proper reply.
    server().send(request.peer, c.frames(request.header.sample_sequence_number()));
    // Still pending after 200 ms: the malformed frames neither completed nor failed the request.
    EXPECT_FALSE(readyWithin(result, 200ms)) << c.label;
    server().reply(request, good);
    ASSERT_TRUE(readyWithin(result, 10s)) << c.label;
    EXPECT_TRUE(result.get()) << c.label;
  }
}

TEST_F(Client, AReplyOfAnotherProtocolVersionFailsEveryPendingRequest) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  auto first = sa->RPC_SetPower(true);
  auto second = sa->RPC_Stop(2);
  const auto request = server().receive();
  // Both requests reach the server, so both are pending when the bad reply arrives.
  server().receive();
  std::string f0 = rrtest::FakeServer::frame0();
  f0[7] = static_cast<char>(f0[7] + 1);  // the version's last byte
  // Addressed to id 0 only, yet every pending request fails with "Client disconnected".
  server().send(request.peer, {f0, rrtest::FakeServer::sequenceHeader(0), saReply(0, nullptr, 1, true)});
  for (auto* f : {&first, &second}) {
    ASSERT_TRUE(readyWithin(*f, 10s));
    EXPECT_EQ(std::make_pair(std::string("DaxException"), std::string("Client disconnected")), failureOf(*f));
  }
}

TEST_F(Client, TwoClientsNumberTheirRequestsIndependently) {
  auto a = make<brixlcsif::SaCmdsAsync>("SaCmds");
  auto b = make<brixlcsif::SaCmdsAsync>("SaCmds");
  auto a0 = a->RPC_SetPower(true);
  // Ids are counted per client: b starts again at 0 after a used 0 and 1.
  EXPECT_EQ(0u, server().receive().header.sample_sequence_number());
  auto a1 = a->RPC_SetPower(true);
  EXPECT_EQ(1u, server().receive().header.sample_sequence_number());
  auto b0 = b->RPC_SetPower(true);
  EXPECT_EQ(0u, server().receive().header.sample_sequence_number());
}

TEST_F(Client, HeartbeatIsTheTopicFrameAndAnEmptyHeader) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  for (int i = 0; i < 20; ++i) {
    // Requests and heartbeats share the socket, so up to 20 messages are read to find a heartbeat.
    const auto message = server().receiveAny();
    if (message.isHeartbeat()) {
      EXPECT_EQ(orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/SaCmds")), message.frames[0]);
      return;
    }
  }
  FAIL() << "no heartbeat";
}

TEST_F(Client, WatchdogExpiresARequestAfterTheReplyTime) {
  // The watchdog fails the request after 1 s, even though the request reached the server.
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds", rrtest::replyTime(1000ms));
  const auto start = std::chrono::steady_clock::now();
  auto result = sa->RPC_SetPower(true);
  const auto request = server().receive();
  ASSERT_TRUE(readyWithin(result, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(std::make_pair(std::string("TimeoutException"), std::string("timeout")), failureOf(result));
  server().reply(request, saReply(0, nullptr, 1, true));  // too late: dropped
  // The client still works after a timeout: the next request gets its own reply.
  auto next = sa->RPC_SetPower(true);
  server().reply(server().receive(), saReply(0, nullptr, 1, true));
  ASSERT_TRUE(readyWithin(next, 10s));
  EXPECT_TRUE(next.get());
}

TEST_F(Client, ReplyTimeZeroTimesOutAtOnce) {
  // A zero reply time fails the call at once with the same timeout.
  auto sa = make<brixlcsif::SaCmdsSync>("SaCmds", rrtest::replyTime(0ms));
  try {
    sa->RPC_SetPower(true);
    ADD_FAILURE();
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ("timeout", e.what());
  }
}

TEST_F(Client, ConnectCompletesOnceTheServerIsThere) {
  // No server at first, so the connect stays pending.
  m_server.reset();
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(m_port, "SaCmds");
  auto connected = sa->asyncConnect();
  try {
    // A second asyncConnect while the first is pending is refused.
    sa->asyncConnect();
    FAIL();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ("Connect called with already set promise", e.what());
  }
  EXPECT_FALSE(connected.is_ready());
  m_server = std::make_unique<rrtest::FakeServer>(m_port);
  ASSERT_TRUE(brix::testing::readyWithin(connected, std::chrono::seconds(20)));
  connected.get();
  // Once connected, each further asyncConnect returns a ready future.
  EXPECT_TRUE(sa->asyncConnect().is_ready());
  EXPECT_TRUE(sa->asyncConnect().is_ready());
}

TEST_F(Client, ClosingFailsAPendingConnect) {
  m_server.reset();
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(m_port, "SaCmds");
  auto connected = sa->asyncConnect();
  // Closing fails the pending connect at once; readiness is checked without waiting.
  sa->close();
  ASSERT_TRUE(connected.is_ready());
  try {
    connected.get();
    FAIL();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ("Client disconnected", e.what());
  }
}

TEST_F(Client, ListenersSeeConnectionChanges) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  auto record = [&](const std::string& who, bool up) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(who + (up ? "+" : "-"));
    changed.notify_all();
  };
  orv::dax::rr::ListenerRegistration self;
  auto once = sa->registerConnectionListener([&](bool up) {
    record("once", up);
    self = orv::dax::rr::ListenerRegistration();  // removes itself during its own call
  });
  // Moved into self, so the listener can drop its own registration.
  self = std::move(once);
  auto thrower = sa->registerConnectionListener([&](bool up) {
    record("thrower", up);
    // The throw must not keep the listeners after this one from running.
    throw std::runtime_error("listener failure");
  });
  // The same callback registered twice runs twice.
  auto twice1 = sa->registerConnectionListener([&](bool up) { record("twice", up); });
  auto twice2 = sa->registerConnectionListener([&](bool up) { record("twice", up); });
  auto waitCount = [&](std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return calls.size() >= n; });
  };
  m_server.reset();  // DISCONNECTED
  // Four calls: once, thrower, and twice for each of the two registrations.
  ASSERT_TRUE(waitCount(4));
  m_server = std::make_unique<rrtest::FakeServer>(m_port);  // CONNECTED
  // Seven in all: once removed itself during its first call, so reconnection adds three.
  ASSERT_TRUE(waitCount(7));
  // Lets any extra call arrive before the list is compared.
  std::this_thread::sleep_for(100ms);
  std::lock_guard<std::mutex> lock(mutex);
  // Listeners run in registration order, and "once" never runs again.
  EXPECT_EQ((std::vector<std::string>{"once-", "thrower-", "twice-", "twice-", "thrower+", "twice+", "twice+"}), calls);
}

// Listeners run on the back-end's thread, which completes a wait for the connection only after
// them: told of the connection, a listener finds its client connected.
TEST_F(Client, AListenerToldOfTheConnectionFindsItsClientConnected) {
  m_server.reset();
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(m_port, "SaCmds");
  std::mutex mutex;
  std::condition_variable told;
  std::optional<bool> connectReady;
  auto registration = sa->registerConnectionListener([&](bool up) {
    // Only connection events count.
    if (!up) return;
    const bool ready = sa->asyncConnect().is_ready();
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first connection event is recorded.
    if (!connectReady) connectReady = ready;
    told.notify_all();
  });
  m_server = std::make_unique<rrtest::FakeServer>(m_port);
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(told.wait_for(lock, 20s, [&] { return connectReady.has_value(); }));
  EXPECT_TRUE(*connectReady);
}

// The back-end's own thread closes the client: nothing waits for that thread.
TEST_F(Client, AListenerMayCloseItsClient) {
  auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
  boost::promise<void> closed;
  // Closes the client on disconnection, from the back-end's thread.
  auto registration = sa->registerConnectionListener([&](bool up) {
    if (!up) {
      sa->close();
      closed.set_value();
    }
  });
  auto pending = sa->RPC_SetPower(true);
  server().receive();
  m_server.reset();
  auto done = closed.get_future();
  ASSERT_TRUE(brix::testing::readyWithin(done, std::chrono::seconds(20)));
  ASSERT_TRUE(readyWithin(pending, 10s));
  // The request in flight fails with "Client disconnected".
  EXPECT_EQ(std::make_pair(std::string("DaxException"), std::string("Client disconnected")), failureOf(pending));
  auto refused = [&] { return sa->RPC_SetPower(true); };
  // Once closed, further commands are refused.
  EXPECT_THROW(refused(), orv::dax::IllegalStateException);
}

TEST_F(Client, ARegistrationOutlivingItsClientIsHarmless) {
  // Declared outside the block, so the registration outlives the client.
  orv::dax::rr::ListenerRegistration registration;
  auto gone = std::make_shared<std::atomic<bool>>(false);
  {
    auto sa = make<brixlcsif::SaCmdsAsync>("SaCmds");
    // gone is captured by value, so the callback holds the flag itself.
    registration = sa->registerConnectionListener([gone](bool) {
      if (*gone) ADD_FAILURE() << "called after its client died";
    });
  }
  *gone = true;
  m_server.reset();  // a connection change nobody may hear of any more
  std::this_thread::sleep_for(100ms);
  // Dropping a registration whose client is already gone must not fail.
  registration = orv::dax::rr::ListenerRegistration();
}

TEST_F(Client, AContinuationMayDestroyItsOwnClient) {
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(m_port, "SaCmds");
  rrtest::connect(*sa);
  // Shared ownership, so the continuation can hold a reference of its own in keep.
  std::shared_ptr<brixlcsif::SaCmdsAsync> owner(std::move(sa));
  std::atomic<bool> destroyed{false};
  auto result = owner->RPC_SetPower(true);
  // A continuation without executor of its own runs on the client's loop thread.
  auto after = result.then([&, keep = owner](boost::future<bool> f) mutable {
    f.get();
    // Drops the last reference, so the client is destroyed on its own loop thread.
    keep.reset();
    destroyed = true;
  });
  // The test's own reference goes before the reply, leaving keep as the last one.
  owner.reset();
  server().reply(server().receive(), saReply(0, nullptr, 1, true));
  ASSERT_TRUE(brix::testing::readyWithin(after, std::chrono::seconds(10)));
  after.get();
  EXPECT_TRUE(destroyed);
}

// An engine whose socket fails on the given frame of every request.
class FailingEngine
    : public orv::dax::rr::detail::ClientAsyncImpl<brixlcsif::SaCmdsAsync, pb::SaCmds_Request, pb::SaCmds_Reply> {
 public:
  using ClientAsyncImpl::ClientAsyncImpl;
  // The frame index reported in the send error.
  std::size_t failFrame = 0;

 protected:
  bool sendOnLink(orv::dax::ZpbClientLink&, const zmq::const_buffer*, std::size_t) override {
    // Fails every send; EINTR is errno 4, "Interrupted system call", as the logged texts show.
    throw orv::dax::ZpbSendError(EINTR, failFrame);
  }
};

TEST_F(Client, ASocketFailureIsLoggedWithTheFrameItMetAndFailsTheRequest) {
  auto engine = std::make_shared<FailingEngine>(
      network::uri(rrtest::rrUri(m_port, "SaCmds")), orv::dax::rr::qos::QoSList{}, std::map<std::string, std::string>{},
      std::dynamic_pointer_cast<orv::dax::ZpbDax>(rrtest::zpbMiddleware()));
  // The engine is set up before any request is sent.
  engine->init();
  struct Case {
    std::size_t frame;
    const char* text;
  };
  // Frame 0 gives the topicIdFrame text, while frames 1 and 2 share the header-and-request text.
  const Case cases[] = {
      {0, "ClientAsync sending first fragment (topicIdFrame) failed: code:4 msg:Interrupted system call"},
      {1, "ClientAsync sending zpbHeaderFrame and zpbRequest failed: code:4 msg:Interrupted system call"},
      {2, "ClientAsync sending zpbHeaderFrame and zpbRequest failed: code:4 msg:Interrupted system call"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    engine->failFrame = c.frame;
    // A fresh capture for each case, at error level.
    zpbtest::LogCapture log("daxZpbClientAsyncImpl", log4cplus::ERROR_LOG_LEVEL);
    pb::SaCmds_Request request;
    request.mutable_data()->mutable_rpc_setpower()->set_value(true);
    try {
      engine->sendRequest(request, orv::dax::util::tracing::SpanPtr());
      ADD_FAILURE() << "nothing raised";
    } catch (const orv::dax::DaxException& e) {
      // Whichever frame failed, the caller sees the same "send queue full" text.
      EXPECT_EQ(std::string(e.what()), "Failed to send request, send queue full.");
    }
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL),
              (std::vector<std::string>{c.text, "Failed to send request, send queue full."}));
    // The failed request is not left pending.
    EXPECT_EQ(engine->pendingCount(), 0u);
  }
  engine->close();
}

}  // namespace
