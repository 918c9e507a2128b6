// The pieces of the ZPB back-end and the middleware core that the request/reply templates use.
#pragma once

#include <string>

#include "dax/util/DaxUtil.h"
#include "dax/util/tracing.h"
#include "opentelemetry/trace/provider.h"
#include "dax/ZpbDax.h"
#include "dax/rr/ZpbServer.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

// Whether the installed tracer provider traces under this tracer name.
inline bool hasTracer(const std::string& name) {
  const auto provider = opentelemetry::trace::Provider::GetTracerProvider();
  return provider && provider->GetTracer(name);
}

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
