// Feeds arbitrary bytes to the decoders of everything a server sends.
#include <cstddef>
#include <cstdint>

#include "channel/Chunks.h"
#include "codec/Builtins.h"
#include "services/Messages.h"

using namespace orv::dax::opcua;

namespace {

void decodeBody(const std::uint8_t* data, std::size_t size) {
  codec::Decoder d(data, size);
  // The type id comes first in each body and picks the decoder.
  const std::uint32_t type = services::decodeTypeId(d);
  // Status out-parameter that some decoders fill; its value is not used.
  UA_StatusCode result = 0;
  namespace id = services::msgid;
  // Real messages reach their own decoder, any other type id one of them.
  static const std::uint32_t kinds[] = {id::ReadResponse, id::WriteResponse, id::CallResponse, id::PublishResponse,
                                        id::CreateSessionResponse, id::CreateMonitoredItemsResponse,
                                        id::CreateSubscriptionResponse, id::OpenSecureChannelResponse, id::ServiceFault};
  // The modulo by the nine kinds maps any type id to one of them (a type of 9 maps to kinds[0]);
  // the loop then keeps a type id that names a kind itself.
  std::uint32_t kind = kinds[type % 9];
  for (auto k : kinds) {
    if (k == type) kind = type;
  }
  switch (kind) {
    case id::ReadResponse: services::decodeRead(d); break;
    case id::WriteResponse: services::decodeWrite(d); break;
    case id::CallResponse: services::decodeCall(d); break;
    case id::PublishResponse: services::decodePublish(d, result); break;
    case id::CreateSessionResponse: services::decodeCreateSession(d, result); break;
    case id::CreateMonitoredItemsResponse: services::decodeCreateMonitoredItems(d, result); break;
    case id::CreateSubscriptionResponse: services::decodeCreateSubscription(d, result); break;
    case id::OpenSecureChannelResponse: services::decodeOpenSecureChannel(d, result); break;
    // ServiceFault has no case of its own and lands here, so only the response header is decoded.
    default: services::decodeHeaderOnly(d); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // A CodecError is the decoders' refusal of malformed bytes and is expected; any other
    // exception escapes to the fuzzer.
    decodeBody(data, size);
  } catch (const codec::CodecError&) {
  }
  // The same bytes as a whole chunk and as a reassembled response.
  try {
    // parseHeader only gets inputs that are at least one header long.
    if (size >= channel::kHeaderSize) {
      const auto header = channel::parseHeader(data);
      if (header.type == channel::MessageType::Acknowledge) channel::decodeAcknowledge(data, size);
      if (header.type == channel::MessageType::Error) channel::decodeError(data, size);
      // Every input with a header is also parsed as a secure chunk, whether or not it was decoded
      // as Acknowledge or Error.
      const auto chunk = channel::parseSecureChunk(data, size);
      // A new reassembler with default limits for each input; add returns true once the chunk
      // completes a body, which then goes through decodeBody.
      channel::Reassembler r(channel::Limits{});
      channel::Bytes body;
      if (r.add(chunk, body)) decodeBody(body.data(), body.size());
    }
  } catch (const codec::CodecError&) {
  } catch (const channel::AbortedMessage&) {
  }
  // libFuzzer expects 0 for every input.
  return 0;
}
