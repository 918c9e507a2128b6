/*
 * Exercises the tracing helpers against the default provider, a RecordingTracerProvider and a set
 * of traceparent texts. The fixture resets the global provider after each test, so a provider
 * installed by one test never reaches the next. The main test carries a client span's context into
 * a server span and checks, through the recorded spans, that both share a trace id and that the
 * server's parent is the client.
 */
#include <gtest/gtest.h>

#include "dax/util/RecordingTracerProvider.h"
#include "dax/util/tracing.h"

namespace {

namespace tr = orv::dax::util::tracing;
namespace ot = opentelemetry::trace;

class Tracing : public ::testing::Test {
 protected:
  // The provider is process-global, so it must be cleared here.
  void TearDown() override { ot::Provider::SetTracerProvider(nullptr); }
};

TEST_F(Tracing, DefaultProviderTracesNothing) {
  // The default provider hands out no tracer, so every helper below yields null or empty.
  EXPECT_EQ(ot::Provider::GetTracerProvider()->GetTracer("ZpbPublisherCpp"), nullptr);
  const auto span = tr::startSpan("SaCmds", "RPC_SetPower", {{"rpc.system", "grpc"}}, false);
  EXPECT_FALSE(span);
  EXPECT_EQ(tr::serializeSpan(span), "");
  // Both the missing tracer and the bad context lead to a null span here.
  EXPECT_FALSE(tr::createSpan("SaCmds", "SaCmds::RPC_SetPower", "garbage", ot::SpanKind::kServer));
}

TEST_F(Tracing, ContextTravelsFromClientToServerSpan) {
  auto provider = std::make_shared<tr::RecordingTracerProvider>();
  ot::Provider::SetTracerProvider(provider);
  const auto client = tr::startSpan("SaCmds", "RPC_SetPower",
                                    {{"rpc.system", "grpc"}, {"rpc.service", "SaCmds"}, {"rpc.method", "RPC_SetPower"}});
  ASSERT_TRUE(client);
  const std::string context = tr::serializeSpan(client);
  // 55 is the fixed length serializeSpan produces for a valid context.
  ASSERT_EQ(context.size(), 55u);
  EXPECT_EQ(context.substr(0, 3), "00-");
  auto server = tr::createSpan("SaCmds", "SaCmds::RPC_SetPower", context, ot::SpanKind::kServer);
  ASSERT_TRUE(server);
  {
    // The scope ends at the closing brace, restoring the thread's previous, empty, active span.
    auto scope = tr::ScopeManagerFactory::getScopeManager()->activate(server);
    EXPECT_EQ(tr::ScopeManager::activeSpan(), server);
  }
  EXPECT_FALSE(tr::ScopeManager::activeSpan());
  // Only the server span is ended; the client is left open, checked by spans[0].ended.
  server->End();

  const auto spans = provider->spans();
  // Spans are recorded in start order: client first, server second.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].tracer, "SaCmds");
  EXPECT_EQ(spans[0].kind, ot::SpanKind::kClient);
  EXPECT_EQ(spans[0].attributes.size(), 3u);
  EXPECT_EQ(spans[0].attributes[2].second, "RPC_SetPower");
  EXPECT_FALSE(spans[0].ended);
  EXPECT_EQ(spans[1].name, "SaCmds::RPC_SetPower");
  EXPECT_EQ(spans[1].kind, ot::SpanKind::kServer);
  EXPECT_TRUE(spans[1].ended);
  EXPECT_EQ(spans[1].context.trace_id, spans[0].context.trace_id);
  EXPECT_EQ(spans[1].parent.span_id, spans[0].context.span_id);
}

TEST_F(Tracing, ProviderMayRefuseATracer) {
  // The provider is given a set of tracer names; "ZpbPublisherCpp" is served and "SaCmds" is not.
  ot::Provider::SetTracerProvider(std::make_shared<tr::RecordingTracerProvider>(std::set<std::string>{"ZpbPublisherCpp"}));
  EXPECT_TRUE(ot::Provider::GetTracerProvider()->GetTracer("ZpbPublisherCpp"));
  EXPECT_FALSE(tr::startSpan("SaCmds", "RPC_Stop", {}));
}

TEST_F(Tracing, MalformedContextsStartANewTrace) {
  // Empty, truncated, version "01", uppercase hex, all-zero trace id and non-hex flags.
  const char* cases[] = {"", "00-", "01-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01",
                         "00-0AF7651916CD43DD8448EB211C80319C-b7ad6b7169203331-01",
                         "00-00000000000000000000000000000000-b7ad6b7169203331-01",
                         "00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-0x"};
  for (const char* text : cases) EXPECT_FALSE(tr::parseTraceContext(text).IsValid()) << text;
  EXPECT_TRUE(tr::parseTraceContext("00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01").IsValid());
}

}  // namespace
