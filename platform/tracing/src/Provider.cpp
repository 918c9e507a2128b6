/*
 * Holds the process-wide tracer provider behind a mutex, starting as a no-op provider whose
 * GetTracer returns null, and decides when a span context is valid.
 */
#include <mutex>

#include "opentelemetry/trace/provider.h"

namespace opentelemetry {
namespace trace {

// Valid only when both ids have at least one nonzero byte.
bool SpanContext::IsValid() const {
  bool traceSet = false, spanSet = false;
  for (auto b : trace_id) traceSet = traceSet || b != 0;
  for (auto b : span_id) spanSet = spanSet || b != 0;
  return traceSet && spanSet;
}

namespace {

class NoopTracerProvider : public TracerProvider {
 public:
  nostd::shared_ptr<Tracer> GetTracer(nostd::string_view) override { return nullptr; }
};

std::mutex providerMutex;

nostd::shared_ptr<TracerProvider>& current() {
  // A function-local static, created on first use, so the default exists even when called during
  // static initialization.
  static nostd::shared_ptr<TracerProvider> provider = std::make_shared<NoopTracerProvider>();
  return provider;
}

}  // namespace

nostd::shared_ptr<TracerProvider> Provider::GetTracerProvider() {
  std::lock_guard<std::mutex> lock(providerMutex);
  // Returns a copy, so a caller keeps its provider alive if another is installed.
  return current();
}

void Provider::SetTracerProvider(const nostd::shared_ptr<TracerProvider>& provider) {
  // The lock is released before next is destroyed, so the old provider is destroyed outside the
  // lock.
  nostd::shared_ptr<TracerProvider> next = provider ? provider : std::make_shared<NoopTracerProvider>();
  std::lock_guard<std::mutex> lock(providerMutex);
  current().swap(next);
}

}  // namespace trace
}  // namespace opentelemetry
