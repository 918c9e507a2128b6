// The publisher of one topic as its user sees it (with InstancePublisher.h, which it extends).
//
// Waits: publish may wait up to its timeout for the sample to leave (0: one attempt, no wait);
// createDataEntity, createInstancePublisher and getDax never wait; close, and the destruction
// of the last owner, may wait for the binding's transport to let go (DDS: acknowledgements, up to
// "dds.wait_for_ack.timeout_ms" each). Each binding's header says what exactly it waits for
// (ZpbPublisher.h, DdsPublisher.h, OpcUaPublisher.h).
// Throws (the DaxException family, DaxException.h): publish raises DaxException for a negative
// timeout before anything is sent, TimeoutException when the sample could not be sent in time;
// every operation but close, getDax and destruction raises IllegalStateException after close
// (or before the entity is set up), and for a sample or instance of another binding's class.
// A second close does nothing.
// Threads: any thread may publish, also several at once; close and destruction must not run
// while another thread still publishes. The publisher calls nothing of its user's.
// Ownership: the caller owns the publisher and every instance publisher it creates; an instance
// publisher shares its publisher's transport and keeps a copy of its instance.
#pragma once

#include <memory>

#include "dax/ps/InstancePublisher.h"

namespace orv {
namespace dax {
namespace ps {

template <class T>
class Publisher : public virtual InstancePublisher<T> {
 public:
  // A publisher bound to the key values of instance, sharing this publisher's transport.
  virtual std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
