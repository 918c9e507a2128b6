// Server adapters in this process, reached by hand-made requests over TCP loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Brixlcsif.pb.h"
#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "brixlcsif/zpb/SaCmdsServer.h"
#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/rr/ZpbServer.h"
#include "support/Middleware.h"
#include "support/Peer.h"
#include "support/RawClient.h"
#include "brix/testing/Ports.h"

using namespace std::chrono_literals;
namespace pb = generated::zpb::brixlcsif;
namespace rr = orv::dax::zpb::rr;

namespace {

// Type hashes carried in the request header. The /SaCmds service here serves requests with
// `kSaCmdsHash`, and refuses requests with `kPsCmdsHash` with code 9.
constexpr uint32_t kPsCmdsHash = 0xC5090611U;
constexpr uint32_t kSaCmdsHash = 0x97B44A18U;

// What the services of a test were called with.
class Calls {
 public:
  void add(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
  }
  // Moves the recorded calls out under the lock, so the server thread's `add` cannot interleave
  // with the hand-over.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_calls);
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

class Server : public ::testing::Test {
 protected:
  // Each test gets a fresh port and server. Its /SaCmds service records the text of every call it
  // receives into `m_calls` and answers true.
  Server() : m_port(brix::testing::freePort()) {
    auto dax = rrtest::zpbMiddleware();
    m_server = std::dynamic_pointer_cast<orv::dax::rr::ZpbServer>(
        dax->createServer(orv::dax::Uri(rrtest::rrUri(m_port, "SaCmds")), {}));
    orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(
        *m_server, "/SaCmds", std::make_shared<brixlcsif::rrtest::RecordingSaCmds>([this](const std::string& call) {
          m_calls.add(call);
          return true;
        }));
  }

  // Sends frames to the service and returns the reply's payload.
  std::string exchange(const std::vector<std::string>& frames) {
    // A new connection is made for each exchange. The reply must have exactly three frames, and
    // the payload is the third; any other count throws, and the thrown message names the count.
    rrtest::RawClient client(m_port);
    client.send(frames);
    const auto reply = client.receive();
    if (reply.size() != 3) throw std::runtime_error("reply of " + std::to_string(reply.size()) + " frames");
    return reply[2];
  }

  int m_port;
  Calls m_calls;  // outlives the server, whose thread records into it
  std::shared_ptr<orv::dax::rr::ZpbServer> m_server;
};

// `mutable_header()` makes the header present even though it is left empty. The callback then
// fills the call member of the request's data.
std::string saRequest(const std::function<void(pb::SaCmds_Call&)>& fill) {
  pb::SaCmds_Request request;
  request.mutable_header();
  fill(*request.mutable_data());
  return request.SerializeAsString();
}

// One row per request: the frames sent, the expected reply code, message and data member, and the
// calls the service should have recorded.
struct RequestCase {
  const char* label;
  std::vector<std::string> frames;
  int code;
  const char* message;  // null: no message text
  int replyCase;        // member of the reply's data, 0 for no data
  std::vector<std::string> calls;
};

TEST_F(Server, RequestsAreCheckedInOrderAndAnsweredByCode) {
  const std::string f0 = rrtest::RawClient::frame0("/SaCmds");
  // The request id is 7, and the second argument says a type hash is present. Compare the "no type
  // hash" row, which passes false.
  const auto hashed = rrtest::RawClient::header(7, true, kSaCmdsHash);
  const auto setPower = saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); });
  // The rows show the order of the checks. A missing request frame gives code 4 even when the hash
  // is wrong, so the frame count is checked before the hash. A hash that is absent or 0 is
  // accepted. An empty or unparsable frame gives code 4. A call with no member set gives code 6
  // with no text. A uint8 argument of 257 is refused, while 255 passes.
  const std::vector<RequestCase> cases = {
      {"served", {f0, hashed, setPower}, 0, nullptr, 1, {"RPC_SetPower(true)"}},
      {"no type hash", {f0, rrtest::RawClient::header(7, false, 0), setPower}, 0, nullptr, 1, {"RPC_SetPower(true)"}},
      {"type hash 0", {f0, rrtest::RawClient::header(7, true, 0), setPower}, 0, nullptr, 1, {"RPC_SetPower(true)"}},
      {"missing request frame", {f0, hashed}, 4, "missing request frame", 0, {}},
      {"missing frame before hash check", {f0, rrtest::RawClient::header(7, true, kPsCmdsHash)}, 4,
       "missing request frame", 0, {}},
      {"other service's hash", {f0, rrtest::RawClient::header(7, true, kPsCmdsHash), setPower}, 9,
       "type hash mismatch", 0, {}},
      {"empty request frame", {f0, hashed, ""}, 4, "Invalid Request: Request parsing failed", 0, {}},
      {"garbage request frame", {f0, hashed, "\x01\x02\x03"}, 4, "Invalid Request: Request parsing failed", 0, {}},
      {"no member set", {f0, hashed, saRequest([](pb::SaCmds_Call&) {})}, 6, nullptr, 0, {}},
      {"uint8 argument above 255",
       {f0, hashed, saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_stop()->set_value(257); })}, 4,
       "Invalid Request: argument value out of range", 0, {}},
      {"uint8 argument 255",
       {f0, hashed, saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_enableactuation()->set_value(255); })}, 0, nullptr,
       4, {"RPC_EnableActuation(255)"}},
      {"empty array", {f0, hashed, saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_forcesetpoint(); })}, 0, nullptr, 2,
       {"RPC_ForceSetpoint([])"}},
      {"degraded mode",
       {f0, hashed, saRequest([](pb::SaCmds_Call& c) {
          // The recorder writes the sub-system as its enum number, which is 2 for `PS` in the
          // expected call text.
          c.mutable_rpc_setdegradedmode()->set_value(false);
          c.mutable_rpc_setdegradedmode()->set_sub_system(pb::DegradedModeSubSystem::PS);
        })},
       0, nullptr, 5, {"RPC_SetDegradedMode(false, 2)"}},
  };
  // All rows share one server and one `m_calls`. Taking the calls after each row keeps the calls
  // of one row apart from the next.
  for (const auto& c : cases) {
    pb::SaCmds_Reply reply;
    ASSERT_TRUE(reply.ParseFromString(exchange(c.frames))) << c.label;
    EXPECT_EQ(c.code, reply.header().code()) << c.label;
    EXPECT_EQ(c.message != nullptr, reply.header().has_message()) << c.label;
    if (c.message) {
      EXPECT_EQ(c.message, reply.header().message()) << c.label;
    }
    EXPECT_EQ(c.replyCase != 0, reply.has_data()) << c.label;
    if (c.replyCase) {
      EXPECT_EQ(c.replyCase, reply.data().reply_case()) << c.label;
      // `replyCase` is the field number of the reply member. Reflection fetches that member and
      // checks that its `retval` is true, as the recording service answered.
      const auto* field = reply.data().GetDescriptor()->FindFieldByNumber(c.replyCase);
      const auto& out = reply.data().GetReflection()->GetMessage(reply.data(), field);
      EXPECT_TRUE(out.GetReflection()->GetBool(out, out.GetDescriptor()->FindFieldByName("retval"))) << c.label;
    }
    EXPECT_EQ(c.calls, m_calls.take()) << c.label;
  }
}

TEST_F(Server, TheReplyCarriesTheRequestIdBack) {
  rrtest::RawClient client(m_port);
  client.send({rrtest::RawClient::frame0("/SaCmds"), rrtest::RawClient::header(123456, true, kSaCmdsHash),
               saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); })});
  const auto reply = client.receive();
  ASSERT_EQ(3u, reply.size());
  rr::ZpbHeader header;
  ASSERT_TRUE(header.ParseFromString(reply[1]));
  // The request id comes back in the header frame as `sample_sequence_number`.
  EXPECT_EQ(123456u, header.sample_sequence_number());
}

// How an implementation fails decides the text of the code 7 reply.
struct FailureCase {
  const char* label;
  std::function<boost::future<bool>()> outcome;
  std::string message;
};

TEST_F(Server, FailingImplementationsAreAnsweredWithCode7) {
  // A failed future keeps its exception's text whatever the class. A thrown standard exception
  // also keeps its text. A thrown non-standard value becomes "Unknown". A default-constructed
  // future, which holds no state, becomes "Service returned no result".
  const std::vector<FailureCase> cases = {
      {"future failed with a middleware exception",
       [] { return boost::make_exceptional_future<bool>(orv::dax::TimeoutException("t")); }, "t"},
      {"future failed with another exception",
       [] { return boost::make_exceptional_future<bool>(std::runtime_error("kept text")); }, "kept text"},
      {"thrown instead of failing the future", []() -> boost::future<bool> { throw std::runtime_error("sync throw"); },
       "sync throw"},
      {"thrown, not a standard exception", []() -> boost::future<bool> { throw 42; }, "Unknown"},
      {"no future", [] { return boost::future<bool>(); }, "Service returned no result"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case registers under its own name, because all cases share one server.
    const std::string name = "/Failing" + std::to_string(i);
    auto outcome = cases[i].outcome;
    orv::dax::QapFactory::registerService<brixlcsif::AsyncSaCmds, false>(
        *m_server, name,
        std::make_shared<brixlcsif::rrtest::RecordingAsyncSaCmds>([outcome](const std::string&) { return outcome(); }));
    pb::SaCmds_Reply reply;
    ASSERT_TRUE(reply.ParseFromString(exchange({rrtest::RawClient::frame0(name),
                                                rrtest::RawClient::header(1, true, kSaCmdsHash),
                                                saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_stop()->set_value(1); })})))
        << cases[i].label;
    EXPECT_EQ(7, reply.header().code()) << cases[i].label;
    EXPECT_EQ(cases[i].message, reply.header().message()) << cases[i].label;
    EXPECT_FALSE(reply.has_data()) << cases[i].label;
  }
}

TEST_F(Server, SynchronousImplementationsLoseTheClassAndTextOfOtherExceptions) {
  // Unlike the asynchronous cases above, a synchronous `std::runtime_error` arrives only as
  // "std::exception", while the middleware exception keeps its text "t".
  const std::vector<std::pair<std::function<bool()>, std::string>> cases = {
      {[]() -> bool { throw orv::dax::TimeoutException("t"); }, "t"},
      {[]() -> bool { throw std::runtime_error("lost"); }, "std::exception"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "/SyncFailing" + std::to_string(i);
    auto outcome = cases[i].first;
    orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(
        *m_server, name,
        std::make_shared<brixlcsif::rrtest::RecordingSaCmds>([outcome](const std::string&) { return outcome(); }));
    pb::SaCmds_Reply reply;
    ASSERT_TRUE(reply.ParseFromString(exchange({rrtest::RawClient::frame0(name), rrtest::RawClient::header(1, true, 0),
                                                saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); })})));
    EXPECT_EQ(7, reply.header().code());
    EXPECT_EQ(cases[i].second, reply.header().message());
  }
}

TEST_F(Server, BrokenPromiseIsAnsweredWithCode7) {
  orv::dax::QapFactory::registerService<brixlcsif::AsyncSaCmds, false>(
      *m_server, "/Broken", std::make_shared<brixlcsif::rrtest::RecordingAsyncSaCmds>([](const std::string&) {
        // The promise is destroyed when the lambda returns, so the future ends as a broken
        // promise. The test requires only code 7 and some non-empty text, not the exact text.
        boost::promise<bool> dropped;
        return dropped.get_future();
      }));
  pb::SaCmds_Reply reply;
  ASSERT_TRUE(reply.ParseFromString(exchange({rrtest::RawClient::frame0("/Broken"),
                                              rrtest::RawClient::header(1, true, kSaCmdsHash),
                                              saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); })})));
  EXPECT_EQ(7, reply.header().code());
  EXPECT_FALSE(reply.header().message().empty());
}

// An asynchronous implementation keeps the array it was given and completes from another thread.
class KeepingSaCmds : public brixlcsif::rrtest::RecordingAsyncSaCmds {
 public:
  // The base behaviour answers false; only `RPC_ForceSetpoint` is overridden.
  KeepingSaCmds() : RecordingAsyncSaCmds([](const std::string&) { return boost::make_ready_future(false); }) {}
  // Joins every worker, so no thread outlives the object or its promise.
  ~KeepingSaCmds() override {
    for (auto& t : m_threads) t.join();
  }
  boost::future<bool> RPC_ForceSetpoint(const orv::dax::shared_vector<const double>& value) override {
    // The promise is shared because the thread sets it after this function has returned.
    auto promise = std::make_shared<boost::promise<bool>>();
    // The thread captures its own copy of `value` and reads it 50 ms later. The sum is 6.0 only if
    // the elements are still 1, 2 and 3 at that time.
    m_threads.emplace_back([promise, value] {
      std::this_thread::sleep_for(50ms);  // processRequest has long returned
      double sum = 0;
      for (std::size_t i = 0; i < value.size(); ++i) sum += value[i];
      promise->set_value(sum == 6.0);
    });
    return promise->get_future();
  }

 private:
  std::vector<std::thread> m_threads;
};

TEST_F(Server, ArraysStayValidForAnImplementationThatCompletesLater) {
  orv::dax::QapFactory::registerService<brixlcsif::AsyncSaCmds, false>(*m_server, "/Keeping",
                                                                        std::make_shared<KeepingSaCmds>());
  pb::SaCmds_Reply reply;
  ASSERT_TRUE(reply.ParseFromString(exchange({rrtest::RawClient::frame0("/Keeping"),
                                              rrtest::RawClient::header(1, true, kSaCmdsHash),
                                              saRequest([](pb::SaCmds_Call& c) {
                                                for (double v : {1.0, 2.0, 3.0}) c.mutable_rpc_forcesetpoint()->add_value(v);
                                              })})));
  EXPECT_EQ(0, reply.header().code());
  // A true `retval` means the array read after the delay still held the values that were sent.
  EXPECT_TRUE(reply.data().rpc_forcesetpoint().retval());
}

TEST_F(Server, RegistrationRefusesOtherImplementations) {
  using Register = orv::dax::rr::ZpbServer::RegistrationFactory;
  std::shared_ptr<orv::dax::Dax> dax = rrtest::zpbMiddleware();
  // Each registration export is looked up by name and given an implementation of another
  // interface, and then none at all. Every attempt must throw with text naming the interface that
  // export expects.
  const std::vector<std::pair<std::string, std::string>> exports = {
      {"brixlcsif_AsyncSaCmds", "Invalid service implementation. Should be: ::brixlcsif::AsyncSaCmds"},
      {"brixlcsif_SaCmds", "Invalid service implementation. Should be: ::brixlcsif::SaCmds"},
      {"brixlcsif_AsyncPsCmds", "Invalid service implementation. Should be: ::brixlcsif::AsyncPsCmds"},
      {"brixlcsif_PsCmds", "Invalid service implementation. Should be: ::brixlcsif::PsCmds"},
  };
  // A PsCmds/SaCmds implementation of the other family, and nothing at all.
  std::shared_ptr<orv::dax::rr::RrEntity> other = std::make_shared<brixlcsif::rrtest::RecordingAsyncSaCmds>(nullptr);
  std::shared_ptr<orv::dax::rr::RrEntity> none;
  for (const auto& e : exports) {
    auto reg = orv::dax::plugin::findFactoryAs<Register>("zpb", "brixlcsif",
                                                         orv::dax::plugin::role::kServiceRegistration, e.first);
    if (e.first == "brixlcsif_AsyncSaCmds") {
      // For the `AsyncSaCmds` export, the wrong implementation is a synchronous PsCmds. For every
      // other export, it is an asynchronous SaCmds.
      other = std::make_shared<brixlcsif::rrtest::RecordingPsCmds>(nullptr);
    } else {
      other = std::make_shared<brixlcsif::rrtest::RecordingAsyncSaCmds>(nullptr);
    }
    for (auto* impl : {&other, &none}) {
      try {
        reg(m_server.get(), *impl, "/Refused", nullptr, dax);
        ADD_FAILURE() << e.first;
      } catch (const orv::dax::DaxException& x) {
        EXPECT_EQ(e.second, x.what());
      }
    }
  }
}

TEST_F(Server, AdapterNamesItsServiceAndDescription) {
  std::shared_ptr<orv::dax::Dax> dax = rrtest::zpbMiddleware();
  // The adapter is built directly. It reports the name it was given and the interface's own
  // service description.
  auto adapter = std::make_shared<brixlcsif::zpb::AsyncSaCmdsImpl>(
      m_server.get(), std::make_shared<brixlcsif::rrtest::RecordingAsyncSaCmds>(nullptr), "/Named", dax);
  EXPECT_EQ("/Named", adapter->serviceName());
  EXPECT_EQ(brixlcsif::AsyncSaCmds::serviceDescription(), adapter->serviceDescription());
}

// The server context of the request thread reaches the serving middleware.
TEST_F(Server, ImplementationSeesTheServerContext) {
  std::mutex mutex;  // the server's thread writes, this one reads
  std::shared_ptr<orv::dax::Dax> seen;
  orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(
      *m_server, "/Context", std::make_shared<brixlcsif::rrtest::RecordingSaCmds>([&](const std::string&) {
        // `seen` records the middleware of the request thread's server context, or null when there
        // is no context.
        auto* context = orv::dax::rr::ServerContextProvider::getInstance();
        std::lock_guard<std::mutex> lock(mutex);
        seen = context ? context->getDax() : nullptr;
        auto* zpb = dynamic_cast<orv::dax::rr::ServerContext<bool>*>(context);
        // Inside this context, `createAmi()` is expected to throw `IllegalStateException`.
        EXPECT_THROW(zpb->createAmi(), orv::dax::IllegalStateException);
        return true;
      }));
  exchange({rrtest::RawClient::frame0("/Context"), rrtest::RawClient::header(1, true, kSaCmdsHash),
            saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); })});
  std::lock_guard<std::mutex> lock(mutex);
  // The pointers are compared, so the context must carry the very instance that `zpbMiddleware()`
  // returns.
  EXPECT_EQ(rrtest::zpbMiddleware(), seen);
}

}  // namespace

namespace {

// An implementation whose result is completed by the test, after the server is gone.
class HeldSaCmds : public brixlcsif::rrtest::RecordingAsyncSaCmds {
 public:
  HeldSaCmds() : RecordingAsyncSaCmds([](const std::string&) { return boost::make_ready_future(false); }) {}
  // Each call replaces the held promise and wakes `waitForCall`.
  boost::future<bool> RPC_SetPower(bool) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_promise = std::make_shared<boost::promise<bool>>();
    m_called.notify_all();
    return m_promise->get_future();
  }
  std::shared_ptr<boost::promise<bool>> waitForCall() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns null if no call arrived within 10 s.
    m_called.wait_for(lock, 10s, [this] { return m_promise != nullptr; });
    return m_promise;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_called;
  std::shared_ptr<boost::promise<bool>> m_promise;
};

TEST_F(Server, ResultCompletedAfterTheServerIsGoneIsDropped) {
  auto service = std::make_shared<HeldSaCmds>();
  orv::dax::QapFactory::registerService<brixlcsif::AsyncSaCmds, false>(*m_server, "/Held", service);
  rrtest::RawClient client(m_port);
  client.send({rrtest::RawClient::frame0("/Held"), rrtest::RawClient::header(1, true, kSaCmdsHash),
               saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); })});
  auto promise = service->waitForCall();
  ASSERT_NE(promise, nullptr);
  // The server is destroyed while the request's result is still pending.
  m_server.reset();
  promise->set_value(true);  // the continuation finds a closed executor, not freed memory
}

TEST_F(Server, AnIncompleteRequestIsAnsweredWithoutWritingToTheErrorOutput) {
  const std::string f0 = rrtest::RawClient::frame0("/SaCmds");
  const auto hashed = rrtest::RawClient::header(7, true, kSaCmdsHash);
  ::testing::internal::CaptureStderr();
  std::vector<std::string> replies;
  // Empty, or lacking the required argument: every required field check fails.
  pb::SaCmds_Request lacking;
  lacking.mutable_header();
  // The `setpower` member is present but its required value is unset. `SerializePartialAsString`
  // writes a message even when required fields are missing.
  lacking.mutable_data()->mutable_rpc_setpower();
  for (const std::string& request : {std::string(), lacking.SerializePartialAsString()}) {
    replies.push_back(exchange({f0, hashed, request}));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (const auto& payload : replies) {
    pb::SaCmds_Reply reply;
    ASSERT_TRUE(reply.ParseFromString(payload));
    EXPECT_EQ(reply.header().code(), 4);
    EXPECT_EQ(reply.header().message(), "Invalid Request: Request parsing failed");
  }
}

// A protobuf varint, as the wire format writes tags and lengths.
void appendVarint(std::string& out, uint64_t value) {
  // Writes 7 bits per byte, low bits first, and sets the high bit on every byte except the last.
  // For example, 300 is written as 0xAC 0x02.
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7f) | 0x80));
  out.push_back(static_cast<char>(value));
}

TEST_F(Server, AnOversizedFrameIsRefusedAndTheServerServesOthers) {
  const std::string f0 = rrtest::RawClient::frame0("/SaCmds");
  const auto hashed = rrtest::RawClient::header(7, true, kSaCmdsHash);
  const auto setPower = saRequest([](pb::SaCmds_Call& c) { c.mutable_rpc_setpower()->set_value(true); });
  // A valid request made oversized by an unknown field, which the parser would skip.
  std::string oversizedRequest = setPower;
  const auto padding = static_cast<std::size_t>(orv::dax::ZpbDax::kDefaultMaxMessageBytes);
  // The tag is field number 1000 with wire type 2 (length-delimited), which is (1000 << 3) | 2 =
  // 8002. The length alone equals the limit, so the whole frame exceeds `kDefaultMaxMessageBytes`.
  appendVarint(oversizedRequest, (1000u << 3) | 2);
  appendVarint(oversizedRequest, padding);
  oversizedRequest.append(padding, 'x');
  rrtest::RawClient oversized(m_port);
  oversized.send({f0, hashed, oversizedRequest});
  // ZeroMQ drops the sender at the oversized frame: nothing of it reaches the service.
  EXPECT_THROW(oversized.receive(std::chrono::milliseconds(2000)), std::runtime_error);
  pb::SaCmds_Reply reply;
  // A new connection is still served, and `m_calls` shows only this one call.
  ASSERT_TRUE(reply.ParseFromString(exchange({f0, hashed, setPower})));
  EXPECT_EQ(reply.header().code(), 0);
  EXPECT_EQ(m_calls.take(), std::vector<std::string>{"RPC_SetPower(true)"});
}

}  // namespace
