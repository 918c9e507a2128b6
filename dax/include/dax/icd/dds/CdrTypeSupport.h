// The Fast DDS type support of a DDS sample class, over the CDR codec of Cdr.h.
//
// The sample class provides, besides forEachMember:
//   static constexpr const char* TYPE_NAME;               registered type name
//   static constexpr uint32_t MAX_SERIALIZED_SIZE;         header included
// No type has a key; samples are bounded and not plain (always serialised).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <new>

#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/rtps/common/SerializedPayload.h>
#include <fastrtps/config.h>

#include "dax/icd/dds/Cdr.h"
#include "dax/icd/dds/DecodeFailures.h"

namespace orv::dax::icd::dds {

template <class Sample>
class CdrTypeSupport : public eprosima::fastdds::dds::TopicDataType {
 public:
  using type = Sample;

  CdrTypeSupport() {
    setName(Sample::TYPE_NAME);
    m_typeSize = Sample::MAX_SERIALIZED_SIZE;
    m_isGetKeyDefined = false;
    // Matched by the registered name alone: no type object or type information is sent.
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }

  // XCDR1, as Fast DDS 2.9 writers call it.
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    return encodeInto(data, payload, cdr::Version::XCDR1);
  }

  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    bool bigEndian = false;
    if (!cdr::decode(payload->data, payload->length, *static_cast<Sample*>(data), &bigEndian)) {
      ++decodeFailuresOfThisThread();
      return false;
    }
    payload->encapsulation = bigEndian ? CDR_BE : CDR_LE;
    return true;
  }

  std::function<uint32_t()> getSerializedSizeProvider(void* data) override {
    return sizeProvider(data, cdr::Version::XCDR1);
  }

#if FASTRTPS_VERSION_MAJOR == 2 && FASTRTPS_VERSION_MINOR >= 13
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload,
                 eprosima::fastdds::dds::DataRepresentationId_t representation) override {
    return encodeInto(data, payload, versionOf(representation));
  }
  std::function<uint32_t()> getSerializedSizeProvider(
      void* data, eprosima::fastdds::dds::DataRepresentationId_t representation) override {
    return sizeProvider(data, versionOf(representation));
  }
  bool is_plain(eprosima::fastdds::dds::DataRepresentationId_t) const override { return false; }
#endif

  void* createData() override { return new (std::nothrow) Sample(); }
  void deleteData(void* data) override { delete static_cast<Sample*>(data); }

  bool getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) override { return false; }

  bool is_bounded() const override { return true; }
  bool is_plain() const override { return false; }
  bool construct_sample(void*) const override { return false; }

  // Encodes into a payload in `version` (the representation overloads of newer Fast DDS
  // select it); sets the payload's encapsulation and length.
  static bool encodeInto(const void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload,
                         cdr::Version version) {
    uint32_t length = 0;
    if (!cdr::encode(*static_cast<const Sample*>(data), payload->data, payload->max_size, version, length))
      return false;
    payload->encapsulation = cdr::HOST_LITTLE_ENDIAN ? CDR_LE : CDR_BE;
    payload->length = length;
    return true;
  }

 private:
#if FASTRTPS_VERSION_MAJOR == 2 && FASTRTPS_VERSION_MINOR >= 13
  static cdr::Version versionOf(eprosima::fastdds::dds::DataRepresentationId_t representation) {
    return representation == eprosima::fastdds::dds::XCDR_DATA_REPRESENTATION ? cdr::Version::XCDR1
                                                                              : cdr::Version::XCDR2;
  }
#endif

  static std::function<uint32_t()> sizeProvider(void* data, cdr::Version version) {
    const Sample* sample = static_cast<const Sample*>(data);
    return [sample, version]() -> uint32_t {
      if (!sample) return 0;
      return static_cast<uint32_t>(cdr::encodedSize(*sample, version));
    };
  }

  // Zero-filled; no key is defined, so it is never filled.
  std::array<unsigned char, 16> m_keyBuffer{};
};

}  // namespace orv::dax::icd::dds
