// Spans of a command: the client's, whose context travels in the request, and the server's.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Brixlcsif.pb.h"
#include "ProtobufLogCapture.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/util/RecordingTracerProvider.h"
#include "support/Middleware.h"
#include "support/Peer.h"
#include "support/RawClient.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;
namespace tracing = orv::dax::util::tracing;
namespace ot = opentelemetry::trace;

namespace {

class Tracing : public ::testing::Test {
 protected:
  Tracing() : m_port(brix::testing::freePort()) {
    m_server = rrtest::zpbMiddleware()->createServer(orv::dax::Uri(rrtest::rrUri(m_port, "SaCmds")), {});
    orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(
        *m_server, "/SaCmds", std::make_shared<brixlcsif::rrtest::RecordingSaCmds>([](const std::string&) { return true; }));
  }
  ~Tracing() override { ot::Provider::SetTracerProvider(nullptr); }

  // Installs a recorder, runs one command through a new client, and returns what was recorded.
  std::vector<tracing::RecordedSpan> traceOneCommand(std::set<std::string> tracers) {
    auto recorder = std::make_shared<tracing::RecordingTracerProvider>(std::move(tracers));
    ot::Provider::SetTracerProvider(recorder);
    auto client = rrtest::client<brixlcsif::SaCmdsAsync>(m_port, "SaCmds");
    auto result = client->RPC_SetPower(true);
    EXPECT_TRUE(brix::testing::readyWithin(result, std::chrono::seconds(10)));
    EXPECT_TRUE(result.get());
    return recorder->spans();
  }

  int m_port;
  std::shared_ptr<orv::dax::rr::Server> m_server;
};

TEST_F(Tracing, ClientSpanIsTheParentOfTheServerSpan) {
  const auto spans = traceOneCommand({});
  ASSERT_EQ(2u, spans.size());
  const auto& client = spans[0];
  EXPECT_EQ("SaCmds", client.tracer);
  EXPECT_EQ("RPC_SetPower", client.name);
  EXPECT_EQ(ot::SpanKind::kClient, client.kind);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"rpc.system", "grpc"}, {"rpc.service", "SaCmds"}, {"rpc.method", "RPC_SetPower"}}),
            client.attributes);
  EXPECT_TRUE(client.ended);  // once its reply was there
  const auto& server = spans[1];
  EXPECT_EQ("SaCmds", server.tracer);
  EXPECT_EQ("SaCmds::RPC_SetPower", server.name);
  EXPECT_EQ(ot::SpanKind::kServer, server.kind);
  EXPECT_EQ(client.context.trace_id, server.parent.trace_id);
  EXPECT_EQ(client.context.span_id, server.parent.span_id);
  EXPECT_TRUE(server.ended);
}

// Without the tracer the client consults, no context travels and the server starts no span.
TEST_F(Tracing, NoContextInTheRequestMeansNoServerSpan) {
  const auto spans = traceOneCommand({"SaCmds"});
  ASSERT_EQ(1u, spans.size());
  EXPECT_EQ("RPC_SetPower", spans[0].name);
}

// A peer's trace context that is not even text: the command is served under a new trace, and
// protobuf has nothing to say about it (in any build type).
TEST_F(Tracing, AContextThatIsNotUtf8StartsANewTraceAndIsServed) {
  auto recorder = std::make_shared<tracing::RecordingTracerProvider>(std::set<std::string>{});
  ot::Provider::SetTracerProvider(recorder);
  zpbtest::ProtobufLogCapture log;
  orv::dax::zpb::rr::ZpbHeader header;
  header.set_sample_sequence_number(3);
  header.set_trace_context("00-\xff\xfe\xc3\x28-01");
  generated::zpb::brixlcsif::SaCmds_Request request;
  request.mutable_header();
  request.mutable_data()->mutable_rpc_setpower()->set_value(true);
  rrtest::RawClient client(m_port);
  client.send({rrtest::RawClient::frame0("/SaCmds"), header.SerializeAsString(), request.SerializeAsString()});
  const auto reply = client.receive();
  ASSERT_EQ(3u, reply.size());
  generated::zpb::brixlcsif::SaCmds_Reply answer;
  ASSERT_TRUE(answer.ParseFromString(reply[2]));
  EXPECT_EQ(orv::dax::zpb::rr::COMPLETED, answer.header().code());
  const auto spans = recorder->spans();
  ASSERT_EQ(1u, spans.size());
  EXPECT_EQ("SaCmds::RPC_SetPower", spans[0].name);
  EXPECT_FALSE(spans[0].parent.IsValid());
  EXPECT_EQ(std::vector<std::string>{}, log.lines());
}

TEST_F(Tracing, NothingIsRecordedWithoutTracers) {
  EXPECT_TRUE(traceOneCommand({"unrelated"}).empty());
}

}  // namespace
