// A data entity that travels as the protobuf payload frame of a ZPB data message.
#pragma once

#include <cstddef>
#include <string>
#include <zmq.hpp>

#include "dax/ps/DataEntity.h"

namespace orv {
namespace dax {
namespace ps {

template <class T>
class ZpbDataEntity : public DataEntity<T> {
 public:
  ~ZpbDataEntity() override = default;

  // False when the entity cannot be encoded (a required value never set).
  virtual bool toByteArray(zmq::message_t& bytes) const = 0;
  virtual bool toByteArray(std::string& bytes) const = 0;
  // Replace the whole content; false when the bytes are not a complete sample.
  virtual bool fromByteArray(const std::string& bytes) = 0;
  virtual bool fromByteArray(const void* data, std::size_t size) = 0;
  // Every field from any implementation of T.
  virtual void copy(const T& other) = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
