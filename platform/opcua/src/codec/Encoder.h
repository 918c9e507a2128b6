/*
 * Appends little-endian binary values to a byte vector that the caller owns. The vector must
 * outlive the Encoder, and each write shows up in it at once. Fixed-width numbers are written one
 * byte at a time, lowest byte first. patchU32 overwrites four bytes that were already written, so
 * a field can be filled in after the bytes that follow it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orv::dax::opcua::codec {

// Appends little-endian binary values to a byte buffer.
class Encoder {
 public:
  explicit Encoder(std::vector<std::uint8_t>& out) : m_out(out) {}

  void u8(std::uint8_t v) { m_out.push_back(v); }
  void u16(std::uint16_t v) { le(v); }
  void u32(std::uint32_t v) { le(v); }
  void u64(std::uint64_t v) { le(v); }
  void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v)); }
  void i64(std::int64_t v) { le(static_cast<std::uint64_t>(v)); }
  void f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    le(bits);
  }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    le(bits);
  }
  void raw(const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    m_out.insert(m_out.end(), b, b + n);
  }
  // String with Int32 length; null when absent.
  void string(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    raw(s.data(), s.size());
  }
  void nullString() { i32(-1); }
  std::size_t size() const { return m_out.size(); }
  std::vector<std::uint8_t>& buffer() { return m_out; }
  // Requires at + 4 <= size(). For example, patching 0x00000102 at offset 8 sets bytes 8..11 to 02
  // 01 00 00.
  void patchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  template <class U>
  void le(U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& m_out;
};

}  // namespace orv::dax::opcua::codec
