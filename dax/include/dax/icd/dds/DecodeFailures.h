// Counts the payloads that a DDS type support failed to decode, per thread. Fast DDS decodes a
// sample in the thread that takes or reads it, so a reader compares the count before and after
// a take to learn how many samples the library dropped (copying takes skip a payload that does
// not decode; a loan hands it out all the same, and the reader must drop it itself).
#pragma once

#include <cstdint>

namespace orv::dax::icd::dds {

inline uint64_t& decodeFailuresOfThisThread() {
  static thread_local uint64_t count = 0;
  return count;
}

}  // namespace orv::dax::icd::dds
