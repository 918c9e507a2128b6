// Golden messages of the connection and secure-channel layers.
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "channel/Chunks.h"
#include "codec/Builtins.h"
#include "services/Messages.h"

using namespace orv::dax::opcua;
using namespace orv::dax::opcua::channel;
using opcuatest::hex;
using opcuatest::toHex;

// Encodes a HELLO from fixed limits and an endpoint URL and compares it byte for byte with the
// golden string. Any change to field order or width shows up here.
TEST(ChunkGolden, Hello) {
  Limits own{65535, 65535, 0, 0};
  EXPECT_EQ(toHex(encodeHello(own, "opc.tcp://127.0.0.1:4840/")),
            "48 45 4c 46 39 00 00 00 00 00 00 00 ff ff 00 00 ff ff 00 00 00 00 00 00 00 00 00 00 19 00 00 00 "
            "6f 70 63 2e 74 63 70 3a 2f 2f 31 32 37 2e 30 2e 30 2e 31 3a 34 38 34 30 2f");
}

// Decodes a golden acknowledge into Limits and an error message into its status and reason. The
// last acknowledge differs from the first only in one four-byte field and must be rejected with
// CodecError.
TEST(ChunkGolden, AcknowledgeAndError) {
  auto ack = hex("41 43 4B 46 1C 00 00 00 00 00 00 00 FF FF 00 00 FF FF 00 00 00 00 00 01 00 01 00 00");
  Limits l = decodeAcknowledge(ack.data(), ack.size());
  EXPECT_EQ(l.receiveBufferSize, 65535u);
  EXPECT_EQ(l.maxMessageSize, 16777216u);
  EXPECT_EQ(l.maxChunkCount, 256u);
  auto err = hex("45 52 52 46 15 00 00 00 00 00 AC 80 05 00 00 00 68 65 6c 6c 6f");
  ErrorMessage m = decodeError(err.data(), err.size());
  EXPECT_EQ(m.status, UA_STATUSCODE_BADCONNECTIONREJECTED);
  EXPECT_EQ(m.reason, "hello");
  auto tiny = hex("41 43 4B 46 1C 00 00 00 00 00 00 00 00 04 00 00 FF FF 00 00 00 00 00 01 00 01 00 00");
  EXPECT_THROW(decodeAcknowledge(tiny.data(), tiny.size()), codec::CodecError);
}

// Encodes an OpenSecureChannel issue request with a fixed timestamp, handle and timeout, then
// wraps it with buildOpenChunk. The golden string fixes the request header, the body and the chunk
// prefix together.
TEST(ChunkGolden, OpenSecureChannelIssue) {
  Bytes body;
  codec::Encoder e(body);
  services::RequestHeader h;
  h.timestamp = 133485408000000000LL;
  h.requestHandle = 1;
  h.timeoutHint = 10000;
  services::encodeRequestPrefix(e, services::msgid::OpenSecureChannelRequest, h);
  services::encodeOpenSecureChannel(e, false, 3600000);
  EXPECT_EQ(toHex(buildOpenChunk(0, 1, 1, body)),
            "4f 50 4e 46 84 00 00 00 00 00 00 00 2f 00 00 00 68 74 74 70 3a 2f 2f 6f 70 63 66 6f 75 6e 64 61 74 69 6f 6e 2e 6f 72 67 2f 55 41 2f 53 65 63 75 72 69 74 79 50 6f 6c 69 63 79 23 4e 6f 6e 65 ff ff ff ff ff ff ff ff 01 00 00 00 01 00 00 00 01 00 be 01 00 00 00 c0 89 76 45 3c da 01 01 00 00 00 00 00 00 00 ff ff ff ff 10 27 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 80 ee 36 00");
}

// Builds a read of string node "A" in namespace 4, attribute 13, using a 16-byte ByteString token.
// buildMessageChunks takes the sequence number by reference and advances it once per chunk, here
// from 4 to 5.
TEST(ChunkGolden, ReadRequest) {
  UA_NodeId token;
  token.namespaceIndex = 0;
  token.identifierType = UA_NODEIDTYPE_BYTESTRING;
  auto tokenBytes = hex("10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
  // The UA_String only points into tokenBytes, which must stay alive until encoding is done.
  token.identifier.byteString = UA_String{tokenBytes.size(), tokenBytes.data()};
  // Value-initialised, so the fields not set below are zero.
  UA_ReadValueId node{};
  char a[] = "A";
  node.nodeId = UA_NODEID_STRING(4, a);
  node.attributeId = 13;
  Bytes body;
  codec::Encoder e(body);
  services::RequestHeader h{&token, 133485408000000000LL, 4, 10000};
  services::encodeRequestPrefix(e, services::msgid::ReadRequest, h);
  services::encodeRead(e, &node, 1, services::TimestampsToReturn::Both);
  std::uint32_t seq = 4;
  auto chunks = buildMessageChunks(MessageType::Message, 1, 1, seq, 4, body, Limits{});
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(seq, 5u);
  EXPECT_EQ(toHex(chunks[0]),
            "4d 53 47 46 74 00 00 00 01 00 00 00 01 00 00 00 04 00 00 00 04 00 00 00 01 00 77 02 05 00 00 10 00 00 00 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 00 c0 89 76 45 3c da 01 04 00 00 00 00 00 00 00 ff ff ff ff 10 27 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 03 04 00 01 00 00 00 41 0d 00 00 00 ff ff ff ff 00 00 ff ff ff ff");
}

// Parses captured chunks: a read response whose body must be consumed exactly and whose single
// result holds a DateTime, and a service fault whose header status alone is decoded.
TEST(ChunkGolden, ObservedReadResponseAndServiceFault) {
  auto msg = hex("4D 53 47 46 46 00 00 00 13 00 00 00 01 00 00 00 04 00 00 00 04 00 00 00 01 00 7A 02 "
                 "E0 D4 F1 9F 30 8B DD 01 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 "
                 "0D D0 AD F1 9F 30 8B DD 01 00 00 00 00");
  SecureChunk c = parseSecureChunk(msg.data(), msg.size());
  EXPECT_EQ(c.channelId, 19u);
  EXPECT_EQ(c.requestId, 4u);
  codec::Decoder d(c.body, c.bodySize);
  EXPECT_EQ(services::decodeTypeId(d), services::msgid::ReadResponse);
  auto r = services::decodeRead(d);
  EXPECT_TRUE(d.atEnd());
  EXPECT_EQ(r->responseHeader.requestHandle, 4u);
  ASSERT_EQ(r->resultsSize, 1u);
  EXPECT_EQ(r->results[0].value.type, &UA_TYPES[UA_TYPES_DATETIME]);

  auto fault = hex("4D 53 47 46 34 00 00 00 13 00 00 00 01 00 00 00 06 00 00 00 06 00 00 00 01 00 8D 01 "
                   "30 98 F2 9F 30 8B DD 01 06 00 00 00 00 00 79 80 00 00 00 00 00 00 00 00");
  SecureChunk f = parseSecureChunk(fault.data(), fault.size());
  codec::Decoder fd(f.body, f.bodySize);
  EXPECT_EQ(services::decodeTypeId(fd), services::msgid::ServiceFault);
  EXPECT_EQ(services::decodeHeaderOnly(fd), UA_STATUSCODE_BADNOSUBSCRIPTION);
}

// A 20000-byte body sent under peer limits of 8192 must split into three chunks of at most 8192
// bytes each, advancing the sequence number by three. The Reassembler reports completion only on
// the last chunk and reproduces the body. When the peer's chunk count is limited to 2, the same
// body is refused with BADREQUESTTOOLARGE.
TEST(Chunking, LargeBodiesSplitWithinThePeerLimitsAndReassemble) {
  Bytes body(20000);
  // A repeating non-zero pattern, so misordered or duplicated chunk data would change the
  // reassembled bytes.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
  Limits peer{8192, 8192, 0, 0};
  std::uint32_t seq = 10;
  auto chunks = buildMessageChunks(MessageType::Message, 3, 2, seq, 77, body, peer);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(seq, 13u);
  Reassembler r(Limits{});
  Bytes out;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_LE(chunks[i].size(), 8192u);
    // The fourth byte is 'C' on every chunk except the last, which carries 'F'.
    EXPECT_EQ(chunks[i][3], i + 1 < chunks.size() ? 'C' : 'F');
    EXPECT_EQ(r.add(parseSecureChunk(chunks[i].data(), chunks[i].size()), out), i + 1 == chunks.size());
  }
  EXPECT_EQ(out, body);
  peer.maxChunkCount = 2;
  try {
    buildMessageChunks(MessageType::Message, 3, 2, seq, 78, body, peer);
    ADD_FAILURE();
  } catch (const codec::CodecError& e) {
    EXPECT_EQ(e.code(), UA_STATUSCODE_BADREQUESTTOOLARGE);
  }
}

// Uses own receive limits of 100 bytes and two chunks. Then an abort chunk for request 6 must
// surface as AbortedMessage carrying its request id and status rather than as a body.
TEST(Chunking, ReceiveLimitsAndAbort) {
  Limits own;
  own.maxMessageSize = 100;
  own.maxChunkCount = 2;
  Reassembler r(own);
  Bytes out;
  Bytes small(60);
  std::uint32_t seq = 1;
  auto c = buildMessageChunks(MessageType::Message, 1, 1, seq, 5, small, Limits{});
  // Overwriting the fourth byte turns the single final chunk into an intermediate one, so the
  // Reassembler keeps collecting instead of finishing.
  c[0][3] = 'C';
  r.add(parseSecureChunk(c[0].data(), c[0].size()), out);
  EXPECT_THROW(r.add(parseSecureChunk(c[0].data(), c[0].size()), out), codec::CodecError);  // 120 > 100

  auto abort = hex("4D 53 47 41 20 00 00 00 01 00 00 00 01 00 00 00 09 00 00 00 06 00 00 00 00 00 b9 80 ff ff ff ff");
  try {
    r.add(parseSecureChunk(abort.data(), abort.size()), out);
    ADD_FAILURE();
  } catch (const AbortedMessage& a) {
    EXPECT_EQ(a.requestId, 6u);
    EXPECT_EQ(a.status, UA_STATUSCODE_BADRESPONSETOOLARGE);
  }
}

// Each input breaks a valid chunk in the one way noted beside it, and every one must throw
// CodecError from parseSecureChunk.
TEST(Chunking, MalformedChunksAreRejected) {
  const char* cases[] = {
      "4D 53 47 46 30 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00",  // size field wrong
      "4D 53 47 58 18 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00",  // chunk type X
      "4D 53 47 46 10 00 00 00 01 00 00 00 01 00 00 00",                          // no sequence header
      "58 59 5A 46 18 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00",  // unknown type
  };
  for (const char* c : cases) {
    auto b = hex(c);
    // Streaming c appends the failing input's hex to the failure message, identifying which case
    // failed.
    EXPECT_THROW(parseSecureChunk(b.data(), b.size()), codec::CodecError) << c;
  }
}
