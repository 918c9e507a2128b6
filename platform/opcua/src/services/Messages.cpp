/*
 * Builds the bodies of the client's service requests and reads what the client needs out of
 * service responses. Requests write each field in the binary layout order, with fixed choices: no
 * security, no diagnostics and null optional fields. encodeRequestPrefix writes the type id and
 * request header separately. Responses begin with headerResult, which decodes the response header
 * into a temporary and returns its service result. The remaining fields are then read or skipped
 * in order, and every skip is still bounds-checked by the Decoder. Library values decoded only to
 * be discarded are cleared on both the normal and the throwing path.
 */
#include "services/Messages.h"

#include <climits>
#include <cstring>

#include "codec/Builtins.h"

namespace orv::dax::opcua::services {

using namespace codec;

namespace {

constexpr const char* kSecurityPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

void encodeNullString(Encoder& e) { e.i32(-1); }
// Two zero bytes: the two-byte node id form with namespace 0 and identifier 0.
void encodeNullNodeId(Encoder& e) {
  e.u8(0);
  e.u8(0);
}
// Null node id plus encoding byte 0 (no body), 3 bytes in all. This is the smallest size used for
// notification extension objects in decodePublish.
void encodeNullExtensionObject(Encoder& e) {
  encodeNullNodeId(e);
  e.u8(0);
}
// A count above INT32_MAX, for example 2^31, throws BADENCODINGERROR. Without this it would wrap
// to a negative Int32, which a reader takes as null or invalid.
std::int32_t count32(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) throw CodecError(UA_STATUSCODE_BADENCODINGERROR, "too many elements");
  return static_cast<std::int32_t>(n);
}

// Skips the string table and additional header after a diagnostic info.
void skipDiagnosticInfos(Decoder& d) {
  // Each diagnostic info takes at least its one mask byte, so n cannot exceed the bytes left. A
  // null array (-1) loops zero times. Each element is fully decoded so its nested lengths and
  // depth are checked, then cleared.
  std::int32_t n = d.length(1);
  for (std::int32_t i = 0; i < n; ++i) {
    UA_DiagnosticInfo di{};
    try {
      decodeDiagnosticInfo(d, di);
    } catch (...) {
      UA_DiagnosticInfo_clear(&di);
      throw;
    }
    UA_DiagnosticInfo_clear(&di);
  }
}

void skipString(Decoder& d) {
  // Null (-1) and empty strings skip nothing. Positive lengths were already checked against the
  // remaining bytes by length().
  std::int32_t n = d.length(1);
  if (n > 0) d.skip(static_cast<size_t>(n));
}

void skipLocalizedText(Decoder& d) {
  // Bit 0 marks a locale string and bit 1 a text string. Any other bit rejects the message.
  std::uint8_t mask = d.u8();
  if (mask & ~0x03) d.fail("localized text mask");
  if (mask & 0x01) skipString(d);
  if (mask & 0x02) skipString(d);
}

void skipStringArray(Decoder& d) {
  // Each string needs at least its 4-byte length prefix, hence the minimum element size of 4.
  std::int32_t n = d.length(4);
  for (std::int32_t i = 0; i < n; ++i) skipString(d);
}

// Header decoded and thrown away; returns the service result.
UA_StatusCode headerResult(Decoder& d) {
  UaPtr<UA_ResponseHeader> h(static_cast<UA_ResponseHeader*>(UA_new(&UA_TYPES[UA_TYPES_RESPONSEHEADER])));
  if (!h) throw std::bad_alloc();
  // The header lives in heap storage owned by h for the whole decode. Only the status code is
  // copied out.
  decodeResponseHeader(d, *h);
  return h->serviceResult;
}

// A response structure decoded as a whole; left clearable when decoding stops half-way.
template <class T>
UaPtr<T> decodeWhole(Decoder& d) {
  auto r = makeUa<T>();
  decodeValue(d, r.get(), util::UaTypeOf<T>::type());
  return r;
}

// Int32 count (0 for none) + the elements.
void encodeElements(Encoder& e, const void* elements, size_t count, int typeIndex) {
  const UA_DataType* type = &UA_TYPES[typeIndex];
  e.i32(count32(count));
  // Elements are walked by the type's memSize. Element i starts at elements + i * memSize, so the
  // array must be laid out as that library type.
  for (size_t i = 0; i < count; ++i) encodeValue(e, static_cast<const char*>(elements) + i * type->memSize, type);
}

}  // namespace

// CloseSecureChannelRequest and any unknown id give 0.
std::uint32_t responseIdFor(std::uint32_t requestId) {
  switch (requestId) {
    case msgid::OpenSecureChannelRequest: return msgid::OpenSecureChannelResponse;
    case msgid::CreateSessionRequest: return msgid::CreateSessionResponse;
    case msgid::ActivateSessionRequest: return msgid::ActivateSessionResponse;
    case msgid::CloseSessionRequest: return msgid::CloseSessionResponse;
    case msgid::ReadRequest: return msgid::ReadResponse;
    case msgid::WriteRequest: return msgid::WriteResponse;
    case msgid::CallRequest: return msgid::CallResponse;
    case msgid::CreateMonitoredItemsRequest: return msgid::CreateMonitoredItemsResponse;
    case msgid::DeleteMonitoredItemsRequest: return msgid::DeleteMonitoredItemsResponse;
    case msgid::CreateSubscriptionRequest: return msgid::CreateSubscriptionResponse;
    case msgid::PublishRequest: return msgid::PublishResponse;
    case msgid::DeleteSubscriptionsRequest: return msgid::DeleteSubscriptionsResponse;
    default: return 0;
  }
}

void encodeRequestPrefix(Encoder& e, std::uint32_t typeId, const RequestHeader& h) {
  const UA_NodeId type = UA_NODEID_NUMERIC(0, typeId);
  encodeNodeId(e, type);
  // A missing token is sent as the 2-byte null node id.
  if (h.authenticationToken) {
    encodeNodeId(e, *h.authenticationToken);
  } else {
    encodeNullNodeId(e);
  }
  e.i64(h.timestamp);
  e.u32(h.requestHandle);
  // Return diagnostics 0, then a null audit entry id, the timeout hint and a null additional
  // header, in header order.
  e.u32(0);  // no diagnostics
  encodeNullString(e);
  e.u32(h.timeoutHint);
  encodeNullExtensionObject(e);
}

void decodeResponseHeader(Decoder& d, UA_ResponseHeader& h) { decodeValue(d, &h, &UA_TYPES[UA_TYPES_RESPONSEHEADER]); }

std::uint32_t decodeTypeId(Decoder& d) {
  UA_NodeId id{};
  decodeNodeId(d, id);
  // The result is computed before the clear, because clearing a string or byte-string node id
  // releases its data. The clear runs before fail so nothing is left allocated when fail throws.
  const bool numeric = id.identifierType == UA_NODEIDTYPE_NUMERIC && id.namespaceIndex == 0;
  const std::uint32_t value = id.identifier.numeric;
  UA_NodeId_clear(&id);
  if (!numeric) d.fail("message type id");
  return value;
}

// ---- requests ----

void encodeOpenSecureChannel(Encoder& e, bool renew, std::uint32_t requestedLifetimeMs) {
  e.u32(0);                 // client protocol version
  e.u32(renew ? 1 : 0);     // issue or renew
  e.u32(1);                 // security mode None
  e.i32(0);                 // empty client nonce
  e.u32(requestedLifetimeMs);
}

void encodeCreateSession(Encoder& e, const std::string& endpointUrl, const std::string& sessionName,
                         double requestedTimeoutMs) {
  // Client application description.
  e.string("urn:brix:opcua-client");
  e.string("urn:brix");
  // Mask 0x02: text only, no locale, for the application name written next.
  e.u8(0x02);
  e.string("brix OPC UA client");
  e.u32(1);  // client
  encodeNullString(e);
  encodeNullString(e);
  e.i32(-1);  // discovery urls
  encodeNullString(e);  // server uri
  e.string(endpointUrl);
  e.string(sessionName);
  e.i32(-1);  // client nonce
  e.i32(-1);  // client certificate
  e.f64(requestedTimeoutMs);
  e.u32(0);  // max response message size: the channel limits apply
}

void encodeActivateSession(Encoder& e, const std::string& anonymousPolicyId) {
  e.i32(-1);  // client signature: algorithm
  e.i32(-1);  // and signature
  e.i32(-1);  // software certificates
  e.i32(-1);  // locales
  // Anonymous identity token as an extension object.
  const UA_NodeId tokenType = UA_NODEID_NUMERIC(0, msgid::AnonymousIdentityToken);
  encodeNodeId(e, tokenType);
  // Encoding byte 1 marks a byte-string body. Its length counts the policy string plus that
  // string's own 4-byte prefix. For example, a 9-character id gives a body length of 13.
  e.u8(1);
  e.i32(count32(4 + anonymousPolicyId.size()));
  e.string(anonymousPolicyId);
  e.i32(-1);  // user token signature
  e.i32(-1);
}

void encodeCloseSession(Encoder& e, bool deleteSubscriptions) { e.u8(deleteSubscriptions ? 1 : 0); }

void encodeRead(Encoder& e, const UA_ReadValueId* nodes, size_t count, TimestampsToReturn ts) {
  // A max age of 0 asks the server to read the current values.
  e.f64(0.0);  // max age: fresh values
  e.i32(static_cast<std::int32_t>(ts));
  encodeElements(e, nodes, count, UA_TYPES_READVALUEID);
}

void encodeWrite(Encoder& e, const UA_WriteValue* values, size_t count) {
  encodeElements(e, values, count, UA_TYPES_WRITEVALUE);
}

void encodeCall(Encoder& e, const UA_CallMethodRequest* calls, size_t count) {
  encodeElements(e, calls, count, UA_TYPES_CALLMETHODREQUEST);
}

void encodeCreateSubscription(Encoder& e, double publishingIntervalMs, std::uint32_t lifetimeCount,
                              std::uint32_t maxKeepAliveCount) {
  e.f64(publishingIntervalMs);
  e.u32(lifetimeCount);
  e.u32(maxKeepAliveCount);
  e.u32(0);  // no limit of notifications per publish
  e.u8(1);   // publishing enabled
  e.u8(0);   // priority
}

// item.nodeId is dereferenced without a check. Each item is a read value id, a monitoring mode,
// then monitoring parameters.
void encodeCreateMonitoredItems(Encoder& e, std::uint32_t subscriptionId, const std::vector<MonitoredItemRequest>& items) {
  e.u32(subscriptionId);
  e.i32(static_cast<std::int32_t>(TimestampsToReturn::Both));
  e.i32(count32(items.size()));
  for (const auto& item : items) {
    encodeNodeId(e, *item.nodeId);
    e.u32(13);  // Value attribute
    encodeNullString(e);
    // Data encoding as a qualified name with namespace 0 and a null name.
    e.u16(0);
    encodeNullString(e);
    e.u32(2);  // reporting
    e.u32(item.clientHandle);
    e.f64(item.samplingIntervalMs);
    encodeNullExtensionObject(e);
    e.u32(1);  // queue size
    e.u8(1);   // discard oldest
  }
}

void encodeDeleteMonitoredItems(Encoder& e, std::uint32_t subscriptionId, const std::vector<std::uint32_t>& ids) {
  e.u32(subscriptionId);
  e.i32(count32(ids.size()));
  for (auto id : ids) e.u32(id);
}

void encodeDeleteSubscriptions(Encoder& e, const std::vector<std::uint32_t>& ids) {
  e.i32(count32(ids.size()));
  for (auto id : ids) e.u32(id);
}

void encodePublish(Encoder& e, const std::vector<Acknowledgement>& acks) {
  e.i32(count32(acks.size()));
  for (const auto& a : acks) {
    e.u32(a.subscriptionId);
    e.u32(a.sequenceNumber);
  }
}

// ---- responses ----

OpenSecureChannelResult decodeOpenSecureChannel(Decoder& d, UA_StatusCode& serviceResult) {
  // serviceResult is set before the body is read. If the header itself fails to decode, the
  // caller's value is untouched.
  serviceResult = headerResult(d);
  OpenSecureChannelResult r;
  d.u32();  // server protocol version
  r.channelId = d.u32();
  r.tokenId = d.u32();
  d.i64();  // created at
  r.revisedLifetimeMs = d.u32();
  skipString(d);  // server nonce
  return r;
}

CreateSessionResult decodeCreateSession(Decoder& d, UA_StatusCode& serviceResult) {
  serviceResult = headerResult(d);
  CreateSessionResult r;
  {
    // The session id is not kept, but decoding may allocate for it, so it is cleared on both
    // paths.
    UA_NodeId sessionId{};
    try {
      decodeNodeId(d, sessionId);
    } catch (...) {
      UA_NodeId_clear(&sessionId);
      throw;
    }
    UA_NodeId_clear(&sessionId);
  }
  // Decoded straight into the result's pointer, so a throw while decoding still leaves the token
  // owned by r.
  r.authenticationToken = makeUa<UA_NodeId>();
  decodeNodeId(d, *r.authenticationToken);
  r.revisedSessionTimeoutMs = d.f64();
  skipString(d);  // server nonce
  skipString(d);  // server certificate
  std::int32_t endpoints = d.length(4);
  bool found = false;
  for (std::int32_t i = 0; i < endpoints; ++i) {
    skipString(d);  // endpoint url
    skipString(d);  // application uri
    skipString(d);  // product uri
    skipLocalizedText(d);
    d.u32();        // application type
    skipString(d);  // gateway
    skipString(d);  // discovery profile
    skipStringArray(d);
    skipString(d);  // server certificate
    std::uint32_t mode = d.u32();
    std::string policy = d.string();
    std::int32_t tokens = d.length(4);
    for (std::int32_t t = 0; t < tokens; ++t) {
      std::string policyId = d.string();
      std::uint32_t tokenType = d.u32();
      skipString(d);
      skipString(d);
      skipString(d);
      // Only the first token of type 0 on an endpoint with security mode 1 and policy None is
      // chosen. If none matches, anonymousPolicyId stays empty.
      if (!found && tokenType == 0 && mode == 1 && policy == kSecurityPolicyNone) {
        r.anonymousPolicyId = policyId;
        found = true;
      }
    }
    skipString(d);  // transport profile
    d.u8();         // security level
  }
  // Each entry is two strings of at least 4 bytes each, hence 8.
  std::int32_t certs = d.length(8);
  for (std::int32_t i = 0; i < certs; ++i) {
    skipString(d);
    skipString(d);
  }
  skipString(d);  // signature algorithm
  skipString(d);  // signature
  r.maxRequestMessageSize = d.u32();
  return r;
}

UA_StatusCode decodeHeaderOnly(Decoder& d) { return headerResult(d); }

UaPtr<UA_ReadResponse> decodeRead(Decoder& d) { return decodeWhole<UA_ReadResponse>(d); }
UaPtr<UA_WriteResponse> decodeWrite(Decoder& d) { return decodeWhole<UA_WriteResponse>(d); }
UaPtr<UA_CallResponse> decodeCall(Decoder& d) { return decodeWhole<UA_CallResponse>(d); }

CreateSubscriptionResult decodeCreateSubscription(Decoder& d, UA_StatusCode& serviceResult) {
  serviceResult = headerResult(d);
  CreateSubscriptionResult r;
  r.subscriptionId = d.u32();
  r.revisedPublishingIntervalMs = d.f64();
  r.revisedLifetimeCount = d.u32();
  r.revisedMaxKeepAliveCount = d.u32();
  return r;
}

std::vector<MonitoredItemResult> decodeCreateMonitoredItems(Decoder& d, UA_StatusCode& serviceResult) {
  serviceResult = headerResult(d);
  std::vector<MonitoredItemResult> results;
  // 23 is the smallest result: status 4 + id 4 + interval 8 + queue size 4 + a null filter of 3
  // bytes.
  std::int32_t n = d.length(23);
  // n is bounded by the remaining bytes divided by 23, so this reserve stays proportional to the
  // input. For example, 230 bytes left allow at most 10 results.
  if (n > 0) results.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    MonitoredItemResult r{};
    r.status = d.u32();
    r.monitoredItemId = d.u32();
    d.f64();  // revised sampling interval
    d.u32();  // revised queue size
    UA_ExtensionObject filter{};
    try {
      decodeExtensionObject(d, filter);
    } catch (...) {
      UA_ExtensionObject_clear(&filter);
      throw;
    }
    UA_ExtensionObject_clear(&filter);
    results.push_back(r);
  }
  skipDiagnosticInfos(d);
  return results;
}

namespace {

void decodeDataChange(Decoder& d, PublishResult& r) {
  // 5 is the 4-byte client handle plus at least one byte for the data value.
  std::int32_t n = d.length(5);
  for (std::int32_t i = 0; i < n; ++i) {
    ItemNotification item;
    item.clientHandle = d.u32();
    // Charged before allocating, against the body decoder's budget of 32 times the body length
    // plus 1 MiB. A body with many tiny values therefore fails instead of allocating without
    // limit.
    d.charge(sizeof(UA_DataValue));
    auto* value = UA_DataValue_new();
    if (!value) throw std::bad_alloc();
    // Owned from here on, so the value is released if decodeDataValue throws.
    item.value = std::shared_ptr<UA_DataValue>(value, util::UaDeleter<UA_DataValue>());
    decodeDataValue(d, *item.value);
    r.dataChanges.push_back(std::move(item));
  }
  skipDiagnosticInfos(d);
}

}  // namespace

PublishResult decodePublish(Decoder& d, UA_StatusCode& serviceResult) {
  serviceResult = headerResult(d);
  PublishResult r;
  r.subscriptionId = d.u32();
  std::int32_t available = d.length(4);
  // length(4) limits the count to the remaining bytes divided by 4, so the product cannot
  // overflow. For example, 3 sequence numbers skip 12 bytes.
  if (available > 0) d.skip(static_cast<size_t>(available) * 4);
  r.moreNotifications = d.u8() != 0;
  r.sequenceNumber = d.u32();
  d.i64();  // publish time
  // 3 is the size of a null extension object. A null (-1) or empty array makes the response a
  // keep-alive.
  std::int32_t n = d.length(3);
  r.keepAlive = n <= 0;
  for (std::int32_t i = 0; i < n; ++i) {
    UA_ExtensionObject x{};
    try {
      decodeExtensionObject(d, x);
      const bool numeric = x.content.typeId.identifierType == UA_NODEIDTYPE_NUMERIC &&
                           x.content.typeId.namespaceIndex == 0;
      const std::uint32_t type = numeric ? x.content.typeId.identifier.numeric : 0;
      // Only non-empty byte-string bodies are decoded. Other encodings and empty bodies are passed
      // over.
      if (x.encoding == UA_EXTENSIONOBJECT_ENCODED_BYTESTRING && x.content.body.length > 0) {
        // A separate Decoder with its own bounds, budget and depth counter starting at zero. The
        // body bytes belong to x, so they are read before x is cleared.
        Decoder body(x.content.body.data, x.content.body.length);
        if (type == msgid::DataChangeNotification) {
          decodeDataChange(body, r);
        } else if (type == msgid::StatusChangeNotification) {
          // Only the first UInt32 of the body, the status, is taken.
          r.statusChanges.push_back(body.u32());
        }
        // other notification kinds (events) are not used and skipped
      }
    } catch (...) {
      UA_ExtensionObject_clear(&x);
      throw;
    }
    UA_ExtensionObject_clear(&x);
  }
  std::int32_t results = d.length(4);
  // Per-acknowledgement status codes, 4 bytes each, bounded by length(4) like the sequence numbers
  // above.
  if (results > 0) d.skip(static_cast<size_t>(results) * 4);
  skipDiagnosticInfos(d);
  return r;
}

}  // namespace orv::dax::opcua::services
