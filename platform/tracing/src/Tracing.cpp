/*
 * Starts spans through the globally registered tracer provider, turns a span's context into the
 * text "version-traceid-spanid-flags" and back, and tracks one active span per thread. startSpan
 * and createSpan both go through start, which returns null when no provider or tracer is
 * available, so every caller must accept a null span. A client serialises its span with
 * serializeSpan; the receiver hands that text to createSpan, which parses it into the parent
 * context. ScopeManager's scopes restore the thread's previous span when destroyed, so nested
 * activations must end in reverse order.
 */
#include "dax/util/tracing.h"

#include <cstdio>

namespace orv {
namespace dax {
namespace util {
namespace tracing {

namespace ot = opentelemetry::trace;

namespace {

// Starts empty on each thread; ActiveScope is the only writer.
thread_local SpanPtr activeSpanOfThread;

template <size_t N>
std::string hex(const std::array<uint8_t, N>& bytes) {
  // Lowercase, high nibble first: byte 0xb7 gives "b7".
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

template <size_t N>
bool unhex(const std::string& text, std::array<uint8_t, N>& bytes) {
  // Two characters per byte are required, so a trace id needs exactly 32.
  if (text.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[2 * i + k];
      int digit;
      // Only lowercase hex is accepted, so "0AF7..." fails; "b7" gives 11 * 16 + 7 = 183.
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return false;
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
  return true;
}

SpanPtr start(const std::string& tracer, const std::string& spanName, const Attributes& attributes,
              const ot::StartSpanOptions& options) {
  // Any missing link (no provider, or no tracer for this name) yields a null span rather than a
  // no-op one.
  const auto provider = ot::Provider::GetTracerProvider();
  const auto t = provider ? provider->GetTracer(tracer) : nullptr;
  if (!t) return nullptr;
  return t->StartSpan(spanName, attributes, options);
}

class ActiveScope : public Scope {
 public:
  // Saves the current span before replacing it, so the destructor can restore the outer
  // activation.
  explicit ActiveScope(const SpanPtr& span) : m_previous(activeSpanOfThread) { activeSpanOfThread = span; }
  ~ActiveScope() override { activeSpanOfThread = m_previous; }

 private:
  SpanPtr m_previous;
};

}  // namespace

SpanPtr startSpan(const std::string& tracer, const std::string& spanName, const Attributes& attributes, bool) {
  ot::StartSpanOptions options;
  // The bool argument is not read; every span started here is a client span.
  options.kind = ot::SpanKind::kClient;
  return start(tracer, spanName, attributes, options);
}

std::string serializeSpan(const SpanPtr& span) {
  // A null or invalid span gives "", which parseTraceContext rejects by length.
  if (!span) return "";
  const ot::SpanContext context = span->GetContext();
  if (!context.IsValid()) return "";
  // 3 + 32 + 1 + 16 + 3 = 55 characters; the flags are only "01" or "00".
  return "00-" + hex(context.trace_id) + "-" + hex(context.span_id) + (context.sampled ? "-01" : "-00");
}

ot::SpanContext parseTraceContext(const std::string& text) {
  // version(2) '-' trace id(32) '-' span id(16) '-' flags(2)
  ot::SpanContext context;
  // Dashes must be at offsets 2, 35 and 52; only version "00" is taken.
  if (text.size() != 55 || text.compare(0, 3, "00-") != 0 || text[35] != '-' || text[52] != '-') return {};
  std::array<uint8_t, 1> flags{};
  if (!unhex(text.substr(3, 32), context.trace_id) || !unhex(text.substr(36, 16), context.span_id) ||
      !unhex(text.substr(53, 2), flags))
    return {};
  // Only the low flag bit counts: "01" and "03" both mean sampled.
  context.sampled = (flags[0] & 1) != 0;
  // A well-formed text can still be invalid, e.g. an all-zero trace id, and then gives the default
  // context.
  return context.IsValid() ? context : ot::SpanContext{};
}

SpanPtr createSpan(const std::string& tracer, const std::string& spanName, const std::string& traceContext,
                   ot::SpanKind kind) {
  ot::StartSpanOptions options;
  options.kind = kind;
  // Unparseable text leaves the default (invalid) context as the parent.
  options.parent = parseTraceContext(traceContext);
  return start(tracer, spanName, {}, options);
}

// The caller must keep the returned scope alive; destroying it at once restores the previous span.
std::unique_ptr<Scope> ScopeManager::activate(const SpanPtr& span) { return std::make_unique<ActiveScope>(span); }

SpanPtr ScopeManager::activeSpan() { return activeSpanOfThread; }

std::shared_ptr<ScopeManager> ScopeManagerFactory::getScopeManager() {
  // One shared instance per process, created on first call; its state is still per thread.
  static const auto manager = std::make_shared<ScopeManager>();
  return manager;
}

}  // namespace tracing
}  // namespace util
}  // namespace dax
}  // namespace orv
