// A small keyless topic type for the DDS templates' own tests: an interface type, its DDS
// sample and type support (plain little-endian CDR of two members), and the DDS entity over one
// sample, owned or borrowed, the way the generated entities are built.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/rtps/common/SerializedPayload.h>

#include "dax/ps/DataEntity.h"
#include "dax/ps/dds/DdsTypeSupportOf.h"

namespace probe {

// The interface of the probe type: a double value and an unsigned count. The assignment below
// copies through the virtual accessors, so it works between any two implementations.
class Probe : public orv::dax::ps::DataEntity<Probe> {
 public:
  virtual double getValue() const = 0;
  virtual void setValue(double value) = 0;
  virtual uint32_t getCount() const = 0;
  virtual void setCount(uint32_t count) = 0;
  Probe& operator=(const Probe& other) {
    setValue(other.getValue());
    setCount(other.getCount());
    return *this;
  }
};

namespace dds_ {

// The plain sample that the DDS layer serializes. Both members start at zero.
struct ProbeSample {
  double value = 0;
  uint32_t count = 0;
};

class ProbeSamplePubSubType : public eprosima::fastdds::dds::TopicDataType {
 public:
  // The fixed serialized length: a 4-byte encapsulation header, then 8 bytes of value and 4 bytes
  // of count, 16 bytes in all.
  static constexpr uint32_t kLength = 4 + 12;

  ProbeSamplePubSubType() {
    setName("probe::dds_::ProbeSample");
    m_typeSize = kLength + 4;
    // The type has no key, so all of its samples belong to the one instance that a keyless DDS
    // topic has.
    m_isGetKeyDefined = false;
    // No type object or type information is generated for this hand-written type.
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }

  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    const auto* sample = static_cast<const ProbeSample*>(data);
    // A payload buffer smaller than 16 bytes is refused with false, and nothing is written.
    if (payload->max_size < kLength) return false;
    // The header's second byte being 1 marks little-endian plain CDR. deserialize checks that same
    // byte.
    const uint8_t header[4] = {0, 1, 0, 0};
    std::memcpy(payload->data, header, 4);
    // CDR aligns from the end of the header, so the value at body offset 0 and the count at body
    // offset 8 need no padding.
    std::memcpy(payload->data + 4, &sample->value, 8);
    std::memcpy(payload->data + 12, &sample->count, 4);
    payload->length = kLength;
    payload->encapsulation = CDR_LE;
    return true;
  }

  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    // Rejects a short payload or one not marked little-endian, leaving the target sample
    // untouched.
    if (payload->length < kLength || payload->data[1] != 1) return false;
    auto* sample = static_cast<ProbeSample*>(data);
    std::memcpy(&sample->value, payload->data + 4, 8);
    std::memcpy(&sample->count, payload->data + 12, 4);
    return true;
  }

  std::function<uint32_t()> getSerializedSizeProvider(void* /*data*/) override {
    // Every sample has the same size, so the sample passed in is ignored.
    return [] { return kLength; };
  }
  // createData and deleteData form a pair: what one allocates with new, the other deletes as a
  // ProbeSample.
  void* createData() override { return new ProbeSample(); }
  void deleteData(void* data) override { delete static_cast<ProbeSample*>(data); }
  // Keyless, so no instance handle is ever computed.
  bool getKey(void* /*data*/, eprosima::fastrtps::rtps::InstanceHandle_t* /*handle*/, bool /*force*/) override {
    return false;
  }
};

}  // namespace dds_

namespace ddsimpl {

// The DDS entity over one ProbeSample. The deleter chosen at construction decides whether
// destroying the entity frees the sample.
class Probe : public probe::Probe {
 public:
  using DdsType = dds_::ProbeSample;

  // Owns a fresh zeroed sample, which the owned deleter frees with the entity.
  Probe() : m_sample(new DdsType(), &owned) {}
  // The caller keeps ownership of the borrowed sample. It must outlive this entity, because the
  // no-op deleter leaves it alone.
  explicit Probe(DdsType* borrowed) : m_sample(borrowed, &borrowedSample) {}
  // Copies the whole sample into the wrapped one, so with a borrowed sample the write lands in the
  // caller's storage.
  Probe& operator=(const DdsType& sample) {
    *m_sample = sample;
    return *this;
  }

  // Returns the wrapped pointer without giving up ownership.
  DdsType* getDdsSample() const { return m_sample.get(); }

  // A clone always owns its own copy, so it stays valid after a borrowed original's sample is
  // gone.
  std::unique_ptr<probe::Probe> clone() const override {
    auto copy = std::make_unique<Probe>();
    *copy = *m_sample;
    return copy;
  }
  // Without a key, keyEquals is always false, cloneKey gives a fresh default entity and hasKey is
  // false.
  bool keyEquals(const probe::Probe& /*other*/) const override { return false; }
  std::unique_ptr<probe::Probe> cloneKey() const override { return std::make_unique<Probe>(); }
  bool hasKey() const override { return false; }
  double getValue() const override { return m_sample->value; }
  void setValue(double value) override { m_sample->value = value; }
  uint32_t getCount() const override { return m_sample->count; }
  void setCount(uint32_t count) override { m_sample->count = count; }

 private:
  static void owned(DdsType* sample) { delete sample; }
  static void borrowedSample(DdsType* /*sample*/) {}

  // The deleter is a plain function pointer, set to owned or borrowedSample by the constructors.
  std::unique_ptr<DdsType, void (*)(DdsType*)> m_sample;
};

}  // namespace ddsimpl
}  // namespace probe

// Maps the sample type to its type support, so any code that looks up
// DdsTypeSupportOf<ProbeSample>::type finds ProbeSamplePubSubType.
template <>
struct orv::dax::ps::dds::DdsTypeSupportOf<probe::dds_::ProbeSample> {
  using type = probe::dds_::ProbeSamplePubSubType;
};
