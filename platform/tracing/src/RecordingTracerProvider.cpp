/*
 * Records spans for tests. GetTracer hands out tracers holding a shared pointer to the provider;
 * each StartSpan appends a RecordedSpan and returns a span that refers to it by index, and
 * attribute and end calls go back through the provider under its mutex. The provider must already
 * be owned by a std::shared_ptr when GetTracer is called, because GetTracer uses shared_from_this.
 * Tracers and spans keep the provider alive.
 */
#include "dax/util/RecordingTracerProvider.h"

#include <random>

namespace orv {
namespace dax {
namespace util {
namespace tracing {

namespace ot = opentelemetry::trace;

namespace {

template <size_t N>
void randomFill(std::array<uint8_t, N>& bytes) {
  // These statics are separate for each array size N, so 16-byte and 8-byte ids use separate
  // engines, each seeded once.
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  for (auto& b : bytes) b = static_cast<uint8_t>(engine());
  // A nonzero first byte makes the id count as set for IsValid.
  bytes[0] |= 1;  // never all zero
}

class RecordingSpan : public ot::Span {
 public:
  RecordingSpan(std::shared_ptr<RecordingTracerProvider> provider, size_t index, ot::SpanContext context)
      : m_provider(std::move(provider)), m_index(index), m_context(context) {}
  void SetAttribute(opentelemetry::nostd::string_view key, opentelemetry::nostd::string_view value) override {
    m_provider->update(m_index, std::string(key), std::string(value));
  }
  void End() override { m_provider->end(m_index); }
  ot::SpanContext GetContext() const override { return m_context; }
  bool IsRecording() const override { return true; }

 private:
  std::shared_ptr<RecordingTracerProvider> m_provider;
  size_t m_index;
  ot::SpanContext m_context;
};

class RecordingTracer : public ot::Tracer {
 public:
  RecordingTracer(std::shared_ptr<RecordingTracerProvider> provider, std::string name)
      : m_provider(std::move(provider)), m_name(std::move(name)) {}
  opentelemetry::nostd::shared_ptr<ot::Span> StartSpan(opentelemetry::nostd::string_view name,
                                                       const std::vector<std::pair<std::string, std::string>>& attributes,
                                                       const ot::StartSpanOptions& options) override {
    RecordedSpan span;
    span.tracer = m_name;
    span.name = std::string(name);
    span.kind = options.kind;
    span.attributes = attributes;
    span.parent = options.parent;
    // A child reuses its parent's trace id; without a valid parent a new random trace id starts a
    // trace. The span id is always new.
    if (options.parent.IsValid()) span.context.trace_id = options.parent.trace_id;
    else randomFill(span.context.trace_id);
    randomFill(span.context.span_id);
    // The index is the span's position in m_spans, which only grows, so the index stays valid.
    const size_t index = m_provider->add(span);
    // The context is copied into the span, so GetContext needs no lock.
    return std::make_shared<RecordingSpan>(m_provider, index, span.context);
  }

 private:
  std::shared_ptr<RecordingTracerProvider> m_provider;
  std::string m_name;
};

}  // namespace

opentelemetry::nostd::shared_ptr<ot::Tracer> RecordingTracerProvider::GetTracer(opentelemetry::nostd::string_view name) {
  // An empty name set means every name is traced.
  if (!m_names.empty() && m_names.count(std::string(name)) == 0) return nullptr;
  return std::make_shared<RecordingTracer>(shared_from_this(), std::string(name));
}

std::vector<RecordedSpan> RecordingTracerProvider::spans() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_spans;
}

size_t RecordingTracerProvider::add(const RecordedSpan& span) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_spans.push_back(span);
  // The index is taken under the same lock as the push, so concurrent starts get distinct indexes.
  return m_spans.size() - 1;
}

void RecordingTracerProvider::update(size_t index, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // at() throws std::out_of_range for an unknown index. Attributes are appended, so a key set
  // twice appears twice, in order.
  m_spans.at(index).attributes.emplace_back(key, value);
}

void RecordingTracerProvider::end(size_t index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Ending a span again only sets the flag again.
  m_spans.at(index).ended = true;
}

}  // namespace tracing
}  // namespace util
}  // namespace dax
}  // namespace orv
