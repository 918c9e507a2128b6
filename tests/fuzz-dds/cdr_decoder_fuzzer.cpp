// libFuzzer target of the CDR decoder: any payload, decoded as each of the six topic types,
// must never read outside the payload; what decodes encodes again to bytes that decode to the
// same encoding (one canonical form per sample and version).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dax/icd/dds/Cdr.h"
#include "generated/dds_/brixlcsif/PsMeasurements.h"
#include "generated/dds_/brixlcsif/SaMeasurements_fast.h"
#include "generated/dds_/brixlcsif/SaMeasurements_medium.h"
#include "generated/dds_/brixlcsif/SaMeasurements_slow.h"
#include "generated/dds_/toskstubif/AltAz.h"
#include "generated/dds_/toskstubif/DomeTemperature.h"

namespace {

namespace cdr = orv::dax::icd::dds::cdr;

template <class Sample>
void check(const uint8_t* data, std::size_t size) {
  Sample sample;
  cdr::Reader probe(data, size);
  if (!cdr::decode(data, size, sample)) return;
  unsigned char first[Sample::MAX_SERIALIZED_SIZE];
  unsigned char second[Sample::MAX_SERIALIZED_SIZE];
  uint32_t firstLength = 0;
  uint32_t secondLength = 0;
  if (!cdr::encode(sample, first, sizeof first, probe.version(), firstLength)) std::abort();
  Sample again;
  if (!cdr::decode(first, firstLength, again)) std::abort();
  if (!cdr::encode(again, second, sizeof second, probe.version(), secondLength)) std::abort();
  if (firstLength != secondLength || std::memcmp(first, second, firstLength) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  check<generated::dds_::brixlcsif::PsMeasurements>(data, size);
  check<generated::dds_::brixlcsif::SaMeasurements_slow>(data, size);
  check<generated::dds_::brixlcsif::SaMeasurements_medium>(data, size);
  check<generated::dds_::brixlcsif::SaMeasurements_fast>(data, size);
  check<generated::dds_::toskstubif::AltAz>(data, size);
  check<generated::dds_::toskstubif::DomeTemperature>(data, size);
  return 0;
}
