// Tracers and the process-wide tracer provider of the minimal tracing API. The default
// provider is a no-op one whose GetTracer returns null, so nothing is traced until a
// program or test installs another provider with SetTracerProvider.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "opentelemetry/trace/span.h"

namespace opentelemetry {
namespace trace {

struct StartSpanOptions {
  SpanKind kind = SpanKind::kInternal;
  SpanContext parent;  // invalid: a new trace
};

class Tracer {
 public:
  virtual ~Tracer() = default;
  virtual nostd::shared_ptr<Span> StartSpan(nostd::string_view name,
                                            const std::vector<std::pair<std::string, std::string>>& attributes,
                                            const StartSpanOptions& options) = 0;
};

class TracerProvider {
 public:
  virtual ~TracerProvider() = default;
  // May return null: that name is not traced.
  virtual nostd::shared_ptr<Tracer> GetTracer(nostd::string_view name) = 0;
};

class Provider {
 public:
  static nostd::shared_ptr<TracerProvider> GetTracerProvider();
  // A null provider restores the no-op default.
  static void SetTracerProvider(const nostd::shared_ptr<TracerProvider>& provider);
};

}  // namespace trace
}  // namespace opentelemetry
