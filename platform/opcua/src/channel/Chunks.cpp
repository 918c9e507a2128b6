/*
 * Encodes and decodes the frames of the OPC UA connection protocol and the secure-channel chunks
 * of security policy None. Each outgoing frame is written with a zero size that is patched once
 * the whole frame is encoded. Incoming frames are checked against their header size, the allowed
 * chunk types and the limits, and malformed ones throw CodecError. buildMessageChunks splits a
 * request body to fit the server's buffers, and Reassembler joins response chunks per request id
 * until a final chunk arrives.
 */
#include "channel/Chunks.h"

#include <cstring>

#include "codec/CodecError.h"
#include "codec/Decoder.h"
#include "codec/Encoder.h"

namespace orv::dax::opcua::channel {

using codec::CodecError;
using codec::Decoder;
using codec::Encoder;

namespace {

constexpr const char* kPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

[[noreturn]] void malformed(const std::string& why) {
  throw CodecError(UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "malformed chunk: " + why);
}

// Writes the 8-byte header: three type letters, the chunk type, then a zero size at offset 4 that
// the caller overwrites with patchU32(4, ...) once the frame is complete.
void writeHeader(Encoder& e, const char* type, char chunkType) {
  e.raw(type, 3);
  e.u8(static_cast<std::uint8_t>(chunkType));
  e.u32(0);  // size patched later
}

}  // namespace

// Reads the fixed 8 bytes only, so the caller must supply at least that many. An unknown type
// stays MessageType::Unknown. The size is little-endian: bytes 0x20 0x00 0x00 0x00 give 32.
ChunkHeader parseHeader(const std::uint8_t* p) {
  ChunkHeader h;
  const std::string t(reinterpret_cast<const char*>(p), 3);
  if (t == "HEL") h.type = MessageType::Hello;
  else if (t == "ACK") h.type = MessageType::Acknowledge;
  else if (t == "ERR") h.type = MessageType::Error;
  else if (t == "OPN") h.type = MessageType::Open;
  else if (t == "MSG") h.type = MessageType::Message;
  else if (t == "CLO") h.type = MessageType::Close;
  h.chunkType = static_cast<char>(p[3]);
  h.size = static_cast<std::uint32_t>(p[4]) | static_cast<std::uint32_t>(p[5]) << 8 |
           static_cast<std::uint32_t>(p[6]) << 16 | static_cast<std::uint32_t>(p[7]) << 24;
  return h;
}

Bytes encodeHello(const Limits& own, const std::string& endpointUrl) {
  Bytes out;
  Encoder e(out);
  writeHeader(e, "HEL", 'F');
  e.u32(0);
  e.u32(own.receiveBufferSize);
  e.u32(own.sendBufferSize);
  e.u32(own.maxMessageSize);
  e.u32(own.maxChunkCount);
  e.string(endpointUrl);
  e.patchU32(4, static_cast<std::uint32_t>(out.size()));
  return out;
}

Limits decodeAcknowledge(const std::uint8_t* chunk, std::size_t size) {
  Decoder d(chunk, size);
  d.skip(kHeaderSize);
  d.u32();  // protocol version
  Limits l;
  l.receiveBufferSize = d.u32();
  l.sendBufferSize = d.u32();
  l.maxMessageSize = d.u32();
  l.maxChunkCount = d.u32();
  // Only the server's receive buffer is checked; the other limits are taken as sent.
  if (l.receiveBufferSize < kMinBufferSize) malformed("server receive buffer below 8192");
  return l;
}

ErrorMessage decodeError(const std::uint8_t* chunk, std::size_t size) {
  Decoder d(chunk, size);
  d.skip(kHeaderSize);
  ErrorMessage m;
  m.status = d.u32();
  // The reason is optional: it is read only when its 4-byte length prefix is present, and it is
  // cut to 4096 characters to bound the error text.
  if (d.remaining() >= 4) m.reason = d.string();
  if (m.reason.size() > 4096) m.reason.resize(4096);
  return m;
}

SecureChunk parseSecureChunk(const std::uint8_t* chunk, std::size_t size) {
  Decoder d(chunk, size);
  const ChunkHeader h = parseHeader(d.take(kHeaderSize));
  if (h.size != size) malformed("size mismatch");
  SecureChunk c;
  c.type = h.type;
  c.chunkType = h.chunkType;
  if (c.chunkType != 'F' && c.chunkType != 'C' && c.chunkType != 'A') malformed("chunk type");
  c.channelId = d.u32();
  // An OPN chunk carries the asymmetric header: the policy must be None, the certificate and
  // thumbprint are read and discarded, and the chunk may not be split. MSG and CLO carry a token
  // id instead, and any other type is refused.
  if (h.type == MessageType::Open) {
    const std::string policy = d.string();
    if (policy != kPolicyNone) malformed("security policy");
    d.string();  // sender certificate
    d.string();  // receiver thumbprint
    if (c.chunkType != 'F') malformed("open chunk type");
  } else if (h.type == MessageType::Message || h.type == MessageType::Close) {
    c.tokenId = d.u32();
  } else {
    malformed("message type");
  }
  c.sequenceNumber = d.u32();
  c.requestId = d.u32();
  // The body points into `chunk`, so the result is valid only while the caller's buffer lives.
  c.bodySize = d.remaining();
  c.body = chunk + d.position();
  return c;
}

std::vector<Bytes> buildMessageChunks(MessageType type, std::uint32_t channelId, std::uint32_t tokenId,
                                      std::uint32_t& sequence, std::uint32_t requestId, const Bytes& body,
                                      const Limits& peer) {
  // The room left for the body after the 24-byte header in one server receive buffer. With a
  // buffer of 8192, maxBody is 8168, and a body of 20000 bytes gives count 3: chunks of 8168, 8168
  // and 3664 bytes.
  const std::size_t maxBody = peer.receiveBufferSize - kSymmetricHeaderSize;
  // A limit of 0 means unlimited. Both checks throw before `sequence` is touched, so a refused
  // request leaves the numbering as it was.
  if (peer.maxMessageSize != 0 && body.size() > peer.maxMessageSize) {
    throw CodecError(UA_STATUSCODE_BADREQUESTTOOLARGE, "request larger than the server accepts");
  }
  const std::size_t count = body.empty() ? 1 : (body.size() + maxBody - 1) / maxBody;
  if (peer.maxChunkCount != 0 && count > peer.maxChunkCount) {
    throw CodecError(UA_STATUSCODE_BADREQUESTTOOLARGE, "request needs more chunks than the server accepts");
  }
  const char* name = type == MessageType::Close ? "CLO" : "MSG";
  std::vector<Bytes> chunks;
  chunks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = i * maxBody;
    const std::size_t n = std::min(maxBody, body.size() - from);
    Bytes out;
    out.reserve(kSymmetricHeaderSize + n);
    Encoder e(out);
    writeHeader(e, name, i + 1 == count ? 'F' : 'C');
    e.u32(channelId);
    e.u32(tokenId);
    e.u32(sequence++);
    e.u32(requestId);
    if (n) e.raw(body.data() + from, n);
    e.patchU32(4, static_cast<std::uint32_t>(out.size()));
    chunks.push_back(std::move(out));
  }
  return chunks;
}

Bytes buildOpenChunk(std::uint32_t channelId, std::uint32_t sequence, std::uint32_t requestId, const Bytes& body) {
  Bytes out;
  Encoder e(out);
  writeHeader(e, "OPN", 'F');
  e.u32(channelId);
  e.string(kPolicyNone);
  e.i32(-1);
  e.i32(-1);
  e.u32(sequence);
  e.u32(requestId);
  e.raw(body.data(), body.size());
  e.patchU32(4, static_cast<std::uint32_t>(out.size()));
  return out;
}

bool Reassembler::add(const SecureChunk& chunk, Bytes& out) {
  if (chunk.chunkType == 'A') {
    m_partial.erase(chunk.requestId);
    Decoder d(chunk.body, chunk.bodySize);
    AbortedMessage a{chunk.requestId, d.u32(), {}};
    if (d.remaining() >= 4) a.reason = d.string();
    throw a;
  }
  // At most 64 responses may be partly assembled at once. A chunk that would start a new request
  // id beyond that is refused, while ids that are already collecting go on.
  if (m_partial.size() >= 64 && m_partial.find(chunk.requestId) == m_partial.end()) {
    throw CodecError(UA_STATUSCODE_BADTCPMESSAGETOOLARGE, "too many responses in flight");
  }
  Partial& p = m_partial[chunk.requestId];
  // Both limit checks run before the bytes are appended, and they discard the partial response
  // when they fail, so the rejected request leaves no state behind.
  if (p.body.size() + chunk.bodySize > m_limits.maxMessageSize) {
    m_partial.erase(chunk.requestId);
    throw CodecError(UA_STATUSCODE_BADRESPONSETOOLARGE, "response larger than the negotiated maximum");
  }
  if (++p.chunks > m_limits.maxChunkCount) {
    m_partial.erase(chunk.requestId);
    throw CodecError(UA_STATUSCODE_BADRESPONSETOOLARGE, "response has more chunks than negotiated");
  }
  p.body.insert(p.body.end(), chunk.body, chunk.body + chunk.bodySize);
  if (chunk.chunkType == 'C') return false;
  out = std::move(p.body);
  m_partial.erase(chunk.requestId);
  return true;
}

}  // namespace orv::dax::opcua::channel
