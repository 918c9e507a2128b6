// Publishing and subscribing roles of the publish/subscribe benchmark: raw cppzmq sockets and
// the ZPB binding, both carrying SaMeasurements_fast as the same three frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zpbbench {

// Publishes one sample carrying `sequence`.
using PublishFn = std::function<void(uint64_t sequence)>;
// Appends the sequences of the samples read within `timeoutMs`; answers how many.
using ReadFn = std::function<size_t(std::vector<uint64_t>& sequences, int timeoutMs)>;

std::string topicUri(int port);

// The publishing side; `publish` holds its sockets.
PublishFn makeRawPublisher(int port);
PublishFn makeZpbPublisher(int port);

ReadFn makeRawSubscriber(int port);
ReadFn makeZpbSubscriber(int port);

// A publisher child's main loop: "ready", then warm-up samples (sequence 0) every 5 ms until
// the first command comes: "burst <n>" (samples 1..n at full speed), "rate <n> <per second>"
// (samples 1..n paced), each answered "sent <n> <seconds> <CPU seconds of this process>";
// ends at "quit" or end of input.
int runPublisherPeer(const PublishFn& publish);

// A subscriber child's main loop: "ready", then reads all along. "reset" (answered "ok")
// starts the counts and the CPU time afresh; "report" answers "got <samples 1..> <warm-up
// samples> <CPU seconds of this process since reset>"; ends at "quit" or end of input.
int runSubscriberPeer(const ReadFn& read);

}  // namespace zpbbench
