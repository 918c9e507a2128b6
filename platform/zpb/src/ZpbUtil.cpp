/*
 * Encodes and decodes the 8-byte frame 0 (big-endian topic id, then protocol version), hashes
 * service names to topic ids, and wraps ZeroMQ reads so that an EINTR retries instead of losing a
 * message. Also checks zpb.ps and zpb.rr URIs, turns them into tcp endpoints and renders frames
 * and events as text for logs.
 */
#include <cerrno>
#include "dax/util/ZpbUtil.h"

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"

namespace orv {
namespace dax {
namespace util {

namespace {

void putInt32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // Most significant byte first: 1 gives bytes 00 00 00 01, -1 gives ff ff ff ff.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((u >> shift) & 0xff);
}

int32_t getInt32(const std::string& frame0, size_t offset) {
  // Both callers read within the first 8 bytes, so one size check covers offsets 0 and 4.
  if (frame0.size() < 8) throw_exception(DaxException("Frame 0 too short: " + std::to_string(frame0.size()) + " bytes"));
  uint32_t u = 0;
  for (size_t i = 0; i < 4; ++i) u = (u << 8) | static_cast<unsigned char>(frame0[offset + i]);
  return static_cast<int32_t>(u);
}

}  // namespace

int32_t topicNameHash(const std::string& name) {
  // Each byte is xored in, then the 32-bit value is multiplied with wrap-around; the result is
  // cast to a signed id and may be negative.
  uint32_t hash = 0x811c9dc5u;
  for (const unsigned char c : name) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return static_cast<int32_t>(hash);
}

std::string createFrame0(int32_t topicId) {
  std::string frame;
  frame.reserve(8);
  putInt32(frame, topicId);
  // For example, topic id 1 with version 1 gives 00 00 00 01 00 00 00 01.
  putInt32(frame, ZpbDax::ZPB_VERSION);
  return frame;
}

int32_t getFrame0TopicId(const std::string& frame0) { return getInt32(frame0, 0); }

int32_t getFrame0Version(const std::string& frame0) { return getInt32(frame0, 4); }

namespace {
// A signal reaching the reading thread mid-message must not cost the message.
template <class F>
auto retryInterrupted(F&& f) {
  for (;;) {
    try {
      return f();
    } catch (const zmq::error_t& e) {
      // Any other ZeroMQ error reaches the caller.
      if (e.num() != EINTR) throw;
    }
  }
}
}  // namespace

std::string readFrame(zmq::socket_t& socket) {
  zmq::message_t message;
  readFrame(socket, message);
  return message.to_string();
}

void readFrame(zmq::socket_t& socket, zmq::message_t& frame) {
  (void)retryInterrupted([&] { return socket.recv(frame, zmq::recv_flags::none); });
}

bool tryReadFrame(zmq::socket_t& socket, zmq::message_t& frame) {
  // A non-blocking read with nothing waiting returns an empty result, so this is false then.
  return retryInterrupted([&] { return socket.recv(frame, zmq::recv_flags::dontwait); }).has_value();
}

bool getSocketHasRcvMore(zmq::socket_t& socket) {
  return retryInterrupted([&] { return socket.get(zmq::sockopt::rcvmore); }) != 0;
}

void requireMoreFrames(zmq::socket_t& socket) {
  if (!getSocketHasRcvMore(socket)) throw_exception(DaxException("Missing frames in message"));
}

void requireMoreFrames(const zmq::message_t& frame) {
  if (!frame.more()) throw_exception(DaxException("Missing frames in message"));
}

void discardFrames(zmq::socket_t& socket) {
  // Reads until the last frame of the current message; after a final frame rcvmore is already
  // false, so nothing is read.
  while (getSocketHasRcvMore(socket)) {
    zmq::message_t message;
    (void)retryInterrupted([&] { return socket.recv(message, zmq::recv_flags::none); });
  }
}

std::string getSocketIdentity(zmq::socket_t& socket) { return socket.get(zmq::sockopt::routing_id); }

std::string hexStr(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xf];
  }
  return out;
}

std::string hexStr(const std::string& bytes) { return hexStr(bytes.data(), bytes.size()); }

std::string getSubscriberId(const std::string& frame0) {
  // Any other length shows as hex: bytes 01 ab ff give "01abff".
  if (frame0.size() != 8) return hexStr(frame0);
  return "topic:" + std::to_string(getFrame0TopicId(frame0)) + "/v" + std::to_string(getFrame0Version(frame0));
}

void checkZpbUri(const Uri& uri, bool bind, bool pubSub) {
  const auto fail = [&uri](const std::string& reason) {
    throw_exception(DaxException("Invalid ZPB URI " + uri.string() + ": " + reason));
  };
  const std::string scheme = pubSub ? "zpb.ps" : "zpb.rr";
  if (uri.scheme() != scheme) fail("scheme must be " + scheme);
  if (uri.host().empty()) fail("host missing");
  // A wildcard host is accepted only for a binding publisher URI.
  if (uri.host() == "*" && !(bind && pubSub)) fail("host * only for publishers");
  const std::string port = uri.port();
  // Up to five digits only, so stol cannot throw before the 1..65535 range check.
  bool digits = !port.empty() && port.size() <= 5;
  for (const char c : port) digits = digits && c >= '0' && c <= '9';
  if (!digits || std::stol(port) < 1 || std::stol(port) > 65535) fail("port must be 1..65535");
  // The path needs a slash and at least one more character; "/" alone fails.
  if (uri.path().size() < 2 || uri.path()[0] != '/') fail("name missing");
}

std::string tcpEndpoint(const Uri& uri) { return "tcp://" + uri.authority(); }

}  // namespace util

bool ZpbUriHelper::isPubSubUri(const Uri& uri) { return uri.scheme() == "zpb.ps"; }

bool ZpbUriHelper::isReqResUri(const Uri& uri) { return uri.scheme() == "zpb.rr"; }

const char* toString(ZpbDaxEvent event) {
  switch (event) {
    case POLLER_READABLE: return "POLLER_READABLE";
    case REGISTERED: return "REGISTERED";
    case UNREGISTERED: return "UNREGISTERED";
    case CONNECTED: return "CONNECTED";
    case DISCONNECTED: return "DISCONNECTED";
    case HEARTBEAT_REQUEST: return "HEARTBEAT_REQUEST";
    case NO_EVENT: return "NO_EVENT";
  }
  return "UNKNOWN";
}

}  // namespace dax
}  // namespace orv
