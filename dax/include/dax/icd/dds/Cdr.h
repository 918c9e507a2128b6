// The CDR encoding of the DDS topic types: XCDR1 plain and XCDR2 delimited (appendable)
// structures of fixed-size members (booleans, integers, floating point, fixed arrays of
// them). Encoding writes the host's byte order; decoding takes either byte order and either
// version from the 4-byte encapsulation header. No call throws: failures return false.
//
// A sample class lists its members in declaration order through
//   template <class F> void forEachMember(F&& f)        (f(member) per member, mutable)
//   template <class F> void forEachMember(F&& f) const
// Offsets and alignment count from the first byte after the encapsulation header; XCDR1
// aligns a member to its element size, XCDR2 to that size capped at 4 and begins with a
// 32-bit length (DHEADER) of the members that follow. Padding is written as zeros and no
// padding follows the last member.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orv::dax::icd::dds::cdr {

enum class Version { XCDR1, XCDR2 };

// Encapsulation identifiers (CDR_BE, CDR_LE, D_CDR2_BE, D_CDR2_LE): the first two bytes of a
// payload, big-endian. Prefixed: Fast DDS defines the first two names as macros.
constexpr uint16_t ID_CDR_BE = 0x0000;
constexpr uint16_t ID_CDR_LE = 0x0001;
constexpr uint16_t ID_D_CDR2_BE = 0x0008;
constexpr uint16_t ID_D_CDR2_LE = 0x0009;
constexpr std::size_t HEADER_SIZE = 4;

constexpr bool HOST_LITTLE_ENDIAN = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

namespace detail {

template <class M>
struct Shape {
  using Element = M;
  static constexpr std::size_t count = 1;
};
template <class E, std::size_t N>
struct Shape<std::array<E, N>> {
  using Element = E;
  static constexpr std::size_t count = N;
};

template <class M>
typename Shape<M>::Element* firstElement(M& member) {
  if constexpr (Shape<M>::count == 1 && std::is_arithmetic<M>::value)
    return &member;
  else
    return member.data();
}
template <class M>
const typename Shape<M>::Element* firstElement(const M& member) {
  return firstElement(const_cast<M&>(member));
}

template <class E>
constexpr std::size_t alignmentOf(Version version) {
  static_assert(std::is_arithmetic<E>::value, "CDR members are booleans, integers or floating point");
  return std::min<std::size_t>(sizeof(E), version == Version::XCDR1 ? 8 : 4);
}

constexpr std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

template <std::size_t Size>
void reverseBytes(unsigned char* bytes) {
  std::reverse(bytes, bytes + Size);
}

// Counts the bytes of the members from the start of the body.
struct SizeCounter {
  Version version;
  std::size_t offset;
  template <class M>
  void operator()(const M&) {
    using E = typename Shape<M>::Element;
    offset = alignUp(offset, alignmentOf<E>(version)) + sizeof(E) * Shape<M>::count;
  }
};

}  // namespace detail

// Bytes of a sample's encoding in `version`, header included (every sample of a type alike).
template <class Sample>
std::size_t encodedSize(const Sample& sample, Version version) {
  detail::SizeCounter counter{version, version == Version::XCDR2 ? std::size_t(4) : std::size_t(0)};
  sample.forEachMember(counter);
  return HEADER_SIZE + counter.offset;
}

// Writes one sample into a caller's buffer.
class Writer {
 public:
  Writer(unsigned char* buffer, std::size_t capacity, Version version)
      : m_body(buffer + HEADER_SIZE), m_capacity(capacity), m_version(version), m_ok(capacity >= HEADER_SIZE) {
    if (!m_ok) return;
    const uint16_t id = version == Version::XCDR1 ? (HOST_LITTLE_ENDIAN ? ID_CDR_LE : ID_CDR_BE)
                                                  : (HOST_LITTLE_ENDIAN ? ID_D_CDR2_LE : ID_D_CDR2_BE);
    buffer[0] = static_cast<unsigned char>(id >> 8);
    buffer[1] = static_cast<unsigned char>(id & 0xff);
    buffer[2] = buffer[3] = 0;
    if (version == Version::XCDR2) m_offset = 4;  // DHEADER, filled in by finish()
    m_ok = room(m_offset);
  }

  template <class M>
  void operator()(const M& member) {
    using E = typename detail::Shape<M>::Element;
    const std::size_t start = detail::alignUp(m_offset, detail::alignmentOf<E>(m_version));
    const std::size_t end = start + sizeof(E) * detail::Shape<M>::count;
    if (!m_ok || !room(end)) {
      m_ok = false;
      return;
    }
    std::memset(m_body + m_offset, 0, start - m_offset);
    std::memcpy(m_body + start, detail::firstElement(member), end - start);
    m_offset = end;
  }

  // Completes the encoding; false when the buffer was too small. `length` gets the bytes
  // written, header included.
  bool finish(uint32_t& length) {
    if (!m_ok) return false;
    if (m_version == Version::XCDR2) {
      const uint32_t members = static_cast<uint32_t>(m_offset - 4);
      std::memcpy(m_body, &members, 4);
    }
    length = static_cast<uint32_t>(HEADER_SIZE + m_offset);
    return true;
  }

 private:
  bool room(std::size_t end) const { return end <= m_capacity - HEADER_SIZE; }

  unsigned char* m_body;
  std::size_t m_capacity;
  Version m_version;
  bool m_ok;
  std::size_t m_offset = 0;
};

// Reads one sample from a payload of either version and byte order.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t length) : m_body(data + HEADER_SIZE) {
    if (length < HEADER_SIZE) return;
    const uint16_t id = static_cast<uint16_t>((data[0] << 8) | data[1]);
    switch (id) {
      case ID_CDR_BE: m_version = Version::XCDR1; m_bigEndian = true; break;
      case ID_CDR_LE: m_version = Version::XCDR1; m_bigEndian = false; break;
      case ID_D_CDR2_BE: m_version = Version::XCDR2; m_bigEndian = true; break;
      case ID_D_CDR2_LE: m_version = Version::XCDR2; m_bigEndian = false; break;
      default: return;
    }
    m_limit = length - HEADER_SIZE;
    m_ok = true;
    if (m_version == Version::XCDR2) {
      uint32_t members = 0;
      (*this)(members);
      // The members must lie within the payload; bytes beyond ours belong to members
      // appended by a newer writer and are skipped.
      if (m_ok && members > m_limit - m_offset) m_ok = false;
      if (m_ok) m_limit = m_offset + members;
    }
  }

  template <class M>
  void operator()(M& member) {
    using E = typename detail::Shape<M>::Element;
    constexpr std::size_t count = detail::Shape<M>::count;
    const std::size_t start = detail::alignUp(m_offset, detail::alignmentOf<E>(m_version));
    if (!m_ok || start > m_limit || sizeof(E) * count > m_limit - start) {
      m_ok = false;
      return;
    }
    E* elements = detail::firstElement(member);
    const unsigned char* source = m_body + start;
    if constexpr (std::is_same<E, bool>::value) {
      for (std::size_t i = 0; i < count; ++i) {
        if (source[i] > 1) {
          m_ok = false;  // a boolean is 0 or 1 on the wire
          return;
        }
        elements[i] = source[i] != 0;
      }
    } else {
      std::memcpy(elements, source, sizeof(E) * count);
      if (m_bigEndian == HOST_LITTLE_ENDIAN && sizeof(E) > 1) {
        auto* bytes = reinterpret_cast<unsigned char*>(elements);
        for (std::size_t i = 0; i < count; ++i) detail::reverseBytes<sizeof(E)>(bytes + i * sizeof(E));
      }
    }
    m_offset = start + sizeof(E) * count;
  }

  bool ok() const { return m_ok; }
  bool bigEndian() const { return m_bigEndian; }
  Version version() const { return m_version; }

 private:
  const unsigned char* m_body;
  std::size_t m_limit = 0;
  std::size_t m_offset = 0;
  Version m_version = Version::XCDR1;
  bool m_bigEndian = false;
  bool m_ok = false;
};

// Encodes `sample` into `buffer`; false when it does not fit. `length` gets the bytes written.
template <class Sample>
bool encode(const Sample& sample, unsigned char* buffer, std::size_t capacity, Version version, uint32_t& length) {
  Writer writer(buffer, capacity, version);
  sample.forEachMember(writer);
  return writer.finish(length);
}

// Decodes a payload of either version and byte order into `sample`; false for an unknown
// encapsulation, a truncated payload or a boolean other than 0 or 1 (the sample then holds
// whatever was read before). `bigEndian`, when given, gets the payload's byte order.
template <class Sample>
bool decode(const unsigned char* data, std::size_t length, Sample& sample, bool* bigEndian = nullptr) {
  Reader reader(data, length);
  if (!reader.ok()) return false;
  sample.forEachMember(reader);
  if (bigEndian) *bigEndian = reader.bigEndian();
  return reader.ok();
}

}  // namespace orv::dax::icd::dds::cdr
