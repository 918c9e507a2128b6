// Splits fuzzer input into ZeroMQ multipart messages: per message one byte (frame count - 1,
// low three bits), then per frame a 16-bit little-endian length and that many bytes (fewer
// when the input ends).
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>
#include <zmq.hpp>

namespace zpbfuzz {

using Message = std::vector<std::string>;

inline std::vector<Message> splitMessages(const uint8_t* data, size_t size) {
  std::vector<Message> messages;
  size_t at = 0;
  while (at < size && messages.size() < 64) {
    const size_t frames = (data[at++] & 0x7) + 1;
    Message message;
    for (size_t f = 0; f < frames; ++f) {
      size_t length = 0;
      if (at + 2 <= size) {
        length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
      } else {
        at = size;
      }
      length = std::min(length, size - at);
      message.emplace_back(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    messages.push_back(std::move(message));
  }
  return messages;
}

// The encoding splitMessages reads, for writing seeds.
inline std::string joinMessages(const std::vector<Message>& messages) {
  std::string out;
  for (const auto& message : messages) {
    out.push_back(static_cast<char>((message.size() - 1) & 0x7));
    for (const auto& frame : message) {
      out.push_back(static_cast<char>(frame.size() & 0xff));
      out.push_back(static_cast<char>((frame.size() >> 8) & 0xff));
      out += frame;
    }
  }
  return out;
}

inline void sendMessage(zmq::socket_t& socket, const Message& message) {
  for (size_t i = 0; i < message.size(); ++i) {
    zmq::message_t frame(message[i].data(), message[i].size());
    (void)socket.send(frame, i + 1 < message.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }
}

inline bool readable(zmq::socket_t& socket) {
  for (;;) {
    try {
      return (socket.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
    } catch (const zmq::error_t& e) {
      if (e.num() != EINTR) throw;
    }
  }
}

// Waits until `socket` has a message; a signal (libFuzzer's timer) does not end the wait.
inline bool awaitReadable(zmq::socket_t& socket, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    zmq::pollitem_t item{static_cast<void*>(socket), 0, ZMQ_POLLIN, 0};
    try {
      if (zmq::poll(&item, 1, left) > 0) return true;
    } catch (const zmq::error_t& e) {
      if (e.num() != EINTR) throw;
    }
  }
}

// Parse failures of malformed input are expected; protobuf need not log each one.
inline void quietProtobuf() {
  google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
}

}  // namespace zpbfuzz
