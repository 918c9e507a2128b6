#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "codec/CodecError.h"

namespace orv::dax::opcua::codec {

// Reads little-endian binary values from untrusted bytes. Every read is bounds-checked;
// allocations are charged to a budget proportional to the input so the peer cannot make
// us allocate far more than it sent.
class Decoder {
 public:
  static constexpr int kMaxDepth = 16;

  Decoder(const std::uint8_t* data, std::size_t size)
      : m_data(data), m_size(size), m_budget(size * 32 + (1u << 20)) {}

  std::size_t remaining() const { return m_size - m_pos; }
  std::size_t position() const { return m_pos; }
  bool atEnd() const { return m_pos == m_size; }

  std::uint8_t u8() {
    need(1);
    return m_data[m_pos++];
  }
  std::uint16_t u16() { return le<std::uint16_t>(); }
  std::uint32_t u32() { return le<std::uint32_t>(); }
  std::uint64_t u64() { return le<std::uint64_t>(); }
  std::int32_t i32() { return static_cast<std::int32_t>(le<std::uint32_t>()); }
  std::int64_t i64() { return static_cast<std::int64_t>(le<std::uint64_t>()); }
  float f32() {
    std::uint32_t b = u32();
    float v;
    std::memcpy(&v, &b, 4);
    return v;
  }
  double f64() {
    std::uint64_t b = u64();
    double v;
    std::memcpy(&v, &b, 8);
    return v;
  }
  const std::uint8_t* take(std::size_t n) {
    need(n);
    const std::uint8_t* p = m_data + m_pos;
    m_pos += n;
    return p;
  }
  void skip(std::size_t n) { take(n); }

  // Int32 length prefix: -1 (null) gives -1, other negatives are errors, and the
  // count times the smallest encoded element must fit in what is left.
  std::int32_t length(std::size_t minElementSize) {
    std::int32_t n = i32();
    if (n < -1) fail("negative length");
    if (n > 0 && static_cast<std::size_t>(n) > remaining() / (minElementSize ? minElementSize : 1)) {
      fail("length exceeds message");
    }
    return n;
  }
  // Owned string; null and empty both give "".
  std::string string() {
    std::int32_t n = length(1);
    if (n <= 0) return {};
    auto* p = take(static_cast<std::size_t>(n));
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  }

  void charge(std::size_t bytes) {
    if (bytes > m_budget) fail("allocation limit exceeded");
    m_budget -= bytes;
  }
  void enter() {
    if (++m_depth > kMaxDepth) fail("nesting too deep");
  }
  void leave() { --m_depth; }

  [[noreturn]] void fail(const char* why) const {
    throw CodecError(UA_STATUSCODE_BADDECODINGERROR, std::string("malformed message: ") + why);
  }

 private:
  void need(std::size_t n) const {
    if (n > m_size - m_pos) fail("truncated");
  }
  template <class U>
  U le() {
    need(sizeof(U));
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(m_data[m_pos + i]) << (8 * i));
    m_pos += sizeof(U);
    return v;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  std::size_t m_budget;
  int m_depth = 0;
};

// Keeps the decoder's nesting depth for a scope.
class DepthGuard {
 public:
  explicit DepthGuard(Decoder& d) : m_d(d) { m_d.enter(); }
  ~DepthGuard() { m_d.leave(); }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Decoder& m_d;
};

}  // namespace orv::dax::opcua::codec
