// Tracing helpers of the middleware core over the minimal tracing API
// ("opentelemetry/trace/provider.h"). With the default no-op provider every span is empty
// and serializes to "".
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "opentelemetry/trace/provider.h"

namespace orv {
namespace dax {
namespace util {
namespace tracing {

using SpanPtr = opentelemetry::nostd::shared_ptr<opentelemetry::trace::Span>;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// A client span of a new trace from tracer `tracer`; empty when the provider has no such
// tracer. `reserved` is accepted for callers' compatibility and not used.
SpanPtr startSpan(const std::string& tracer, const std::string& spanName, const Attributes& attributes,
                  bool reserved = false);

// The span's context as a W3C traceparent text ("00-<trace id>-<span id>-01"); "" for an
// empty span or an invalid context.
std::string serializeSpan(const SpanPtr& span);

// A span of `kind` whose parent is the serialized context; a context that does not parse
// starts a new trace. Empty when the provider has no such tracer.
SpanPtr createSpan(const std::string& tracer, const std::string& spanName, const std::string& traceContext,
                   opentelemetry::trace::SpanKind kind);

// Parses a traceparent text; an invalid context when it does not parse.
opentelemetry::trace::SpanContext parseTraceContext(const std::string& text);

// Makes a span the calling thread's active span for the lifetime of the returned scope.
class Scope {
 public:
  virtual ~Scope() = default;
};

class ScopeManager {
 public:
  std::unique_ptr<Scope> activate(const SpanPtr& span);
  std::unique_ptr<Scope> operator()(const SpanPtr& span) { return activate(span); }
  // The calling thread's active span (empty when none).
  static SpanPtr activeSpan();
};

class ScopeManagerFactory {
 public:
  static std::shared_ptr<ScopeManager> getScopeManager();
};

}  // namespace tracing
}  // namespace util
}  // namespace dax
}  // namespace orv
