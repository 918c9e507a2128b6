// Spans of the minimal tracing API. A span handle (nostd::shared_ptr<Span>) may be empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "opentelemetry/nostd/shared_ptr.h"

namespace opentelemetry {
namespace trace {

enum class SpanKind { kInternal, kServer, kClient, kProducer, kConsumer };

// Identity of a span: 16-byte trace id and 8-byte span id; all zero means invalid.
struct SpanContext {
  std::array<uint8_t, 16> trace_id{};
  std::array<uint8_t, 8> span_id{};
  bool sampled = true;

  bool IsValid() const;
  static SpanContext GetInvalid() { return SpanContext{}; }
};

class Span {
 public:
  virtual ~Span() = default;
  virtual void SetAttribute(nostd::string_view key, nostd::string_view value) = 0;
  virtual void End() = 0;
  virtual SpanContext GetContext() const = 0;
  virtual bool IsRecording() const = 0;
};

}  // namespace trace
}  // namespace opentelemetry
