// Framing of the connection protocol and of secure-channel chunks (security policy None).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <open62541/types.h>

namespace orv::dax::opcua::channel {

using Bytes = std::vector<std::uint8_t>;

enum class MessageType { Hello, Acknowledge, Error, Open, Message, Close, Unknown };

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kSymmetricHeaderSize = 24;  // MSG/CLO: header, channel, token, sequence
constexpr std::uint32_t kMinBufferSize = 8192;

struct ChunkHeader {
  MessageType type = MessageType::Unknown;
  char chunkType = 0;  // 'F', 'C' or 'A'
  std::uint32_t size = 0;
};
ChunkHeader parseHeader(const std::uint8_t* first8);

struct Limits {
  std::uint32_t receiveBufferSize = 65535;
  std::uint32_t sendBufferSize = 65535;
  std::uint32_t maxMessageSize = 16 * 1024 * 1024;
  std::uint32_t maxChunkCount = 512;
};

Bytes encodeHello(const Limits& own, const std::string& endpointUrl);
// The server's limits; throws on a malformed or unusable acknowledge.
Limits decodeAcknowledge(const std::uint8_t* chunk, std::size_t size);
struct ErrorMessage {
  UA_StatusCode status = 0;
  std::string reason;
};
ErrorMessage decodeError(const std::uint8_t* chunk, std::size_t size);

struct SecureChunk {
  MessageType type = MessageType::Unknown;
  char chunkType = 0;
  std::uint32_t channelId = 0;
  std::uint32_t tokenId = 0;  // MSG and CLO only
  std::uint32_t sequenceNumber = 0;
  std::uint32_t requestId = 0;
  const std::uint8_t* body = nullptr;
  std::size_t bodySize = 0;
};
// Parses a whole OPN, MSG or CLO chunk; throws on anything malformed.
SecureChunk parseSecureChunk(const std::uint8_t* chunk, std::size_t size);

// Cuts a MSG body into chunks no larger than the peer accepts. Sequence numbers are taken
// from `sequence` (post-incremented). Throws CodecError(BadRequestTooLarge) over the limits.
std::vector<Bytes> buildMessageChunks(MessageType type, std::uint32_t channelId, std::uint32_t tokenId,
                                      std::uint32_t& sequence, std::uint32_t requestId, const Bytes& body,
                                      const Limits& peer);
Bytes buildOpenChunk(std::uint32_t channelId, std::uint32_t sequence, std::uint32_t requestId, const Bytes& body);

// Collects the chunks of responses per request id within our own limits.
class Reassembler {
 public:
  explicit Reassembler(const Limits& own) : m_limits(own) {}
  // Returns true with the complete body in `out` when `chunk` was a final one. An abort chunk
  // throws AbortedMessage; limits violations throw CodecError.
  bool add(const SecureChunk& chunk, Bytes& out);
  void clear() { m_partial.clear(); }
  void forget(std::uint32_t requestId) { m_partial.erase(requestId); }

 private:
  struct Partial {
    Bytes body;
    std::uint32_t chunks = 0;
  };
  Limits m_limits;
  std::map<std::uint32_t, Partial> m_partial;
};

// The peer gave up on one response; the channel stays usable.
struct AbortedMessage {
  std::uint32_t requestId;
  UA_StatusCode status;
  std::string reason;
};

}  // namespace orv::dax::opcua::channel
