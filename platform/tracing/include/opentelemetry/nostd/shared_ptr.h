// Minimal tracing API in the shape the middleware code uses (no exporter).
#pragma once

#include <memory>
#include <string_view>

namespace opentelemetry {
namespace nostd {

template <class T>
using shared_ptr = std::shared_ptr<T>;
using string_view = std::string_view;

}  // namespace nostd
}  // namespace opentelemetry
