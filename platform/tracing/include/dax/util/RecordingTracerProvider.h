// A tracer provider that records every span, for tests: install it with
// opentelemetry::trace::Provider::SetTracerProvider and read spans() afterwards.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "opentelemetry/trace/provider.h"

namespace orv {
namespace dax {
namespace util {
namespace tracing {

struct RecordedSpan {
  std::string tracer;
  std::string name;
  opentelemetry::trace::SpanKind kind = opentelemetry::trace::SpanKind::kInternal;
  std::vector<std::pair<std::string, std::string>> attributes;
  opentelemetry::trace::SpanContext context;
  opentelemetry::trace::SpanContext parent;
  bool ended = false;
};

class RecordingTracerProvider : public opentelemetry::trace::TracerProvider,
                                public std::enable_shared_from_this<RecordingTracerProvider> {
 public:
  // Tracers are given for every name, or only for `names` when not empty.
  explicit RecordingTracerProvider(std::set<std::string> names = {}) : m_names(std::move(names)) {}

  opentelemetry::nostd::shared_ptr<opentelemetry::trace::Tracer> GetTracer(
      opentelemetry::nostd::string_view name) override;

  // Snapshot of the spans started so far, in start order.
  std::vector<RecordedSpan> spans() const;

  // Used by the recording spans.
  size_t add(const RecordedSpan& span);
  void update(size_t index, const std::string& key, const std::string& value);
  void end(size_t index);

 private:
  std::set<std::string> m_names;
  mutable std::mutex m_mutex;
  std::vector<RecordedSpan> m_spans;
};

}  // namespace tracing
}  // namespace util
}  // namespace dax
}  // namespace orv
