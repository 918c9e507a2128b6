// Service request bodies and response decoders of the client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <open62541/types.h>

#include "codec/Decoder.h"
#include "codec/Encoder.h"
#include "util/UaPtr.h"

namespace orv::dax::opcua::services {

using codec::Decoder;
using codec::Encoder;

// Binary encoding ids (namespace 0) of the messages.
namespace msgid {
constexpr std::uint32_t ServiceFault = 397;
constexpr std::uint32_t OpenSecureChannelRequest = 446;
constexpr std::uint32_t OpenSecureChannelResponse = 449;
constexpr std::uint32_t CloseSecureChannelRequest = 452;
constexpr std::uint32_t CreateSessionRequest = 461;
constexpr std::uint32_t CreateSessionResponse = 464;
constexpr std::uint32_t ActivateSessionRequest = 467;
constexpr std::uint32_t ActivateSessionResponse = 470;
constexpr std::uint32_t CloseSessionRequest = 473;
constexpr std::uint32_t CloseSessionResponse = 476;
constexpr std::uint32_t ReadRequest = 631;
constexpr std::uint32_t ReadResponse = 634;
constexpr std::uint32_t WriteRequest = 673;
constexpr std::uint32_t WriteResponse = 676;
constexpr std::uint32_t CallRequest = 712;
constexpr std::uint32_t CallResponse = 715;
constexpr std::uint32_t CreateMonitoredItemsRequest = 751;
constexpr std::uint32_t CreateMonitoredItemsResponse = 754;
constexpr std::uint32_t DeleteMonitoredItemsRequest = 781;
constexpr std::uint32_t DeleteMonitoredItemsResponse = 784;
constexpr std::uint32_t CreateSubscriptionRequest = 787;
constexpr std::uint32_t CreateSubscriptionResponse = 790;
constexpr std::uint32_t PublishRequest = 826;
constexpr std::uint32_t PublishResponse = 829;
constexpr std::uint32_t DeleteSubscriptionsRequest = 847;
constexpr std::uint32_t DeleteSubscriptionsResponse = 850;
// This id and the next two are not messages. AnonymousIdentityToken tags the identity extension
// object in ActivateSession. DataChangeNotification and StatusChangeNotification tag notification
// bodies inside a Publish response.
constexpr std::uint32_t AnonymousIdentityToken = 321;
constexpr std::uint32_t DataChangeNotification = 811;
constexpr std::uint32_t StatusChangeNotification = 820;
}  // namespace msgid

// Response type id for a request type id (0 when none).
std::uint32_t responseIdFor(std::uint32_t requestId);

// The only request header fields that vary. encodeRequestPrefix writes the other fields as fixed
// null or zero values.
struct RequestHeader {
  // Not owned: it must stay valid until encodeRequestPrefix returns.
  const UA_NodeId* authenticationToken = nullptr;  // null node id when absent
  // Written as a signed 64-bit value.
  UA_DateTime timestamp = 0;
  std::uint32_t requestHandle = 0;
  std::uint32_t timeoutHint = 0;
};

// Type id + request header: what is put in front of a prepared body at send time.
void encodeRequestPrefix(Encoder& e, std::uint32_t typeId, const RequestHeader& h);
void decodeResponseHeader(Decoder& d, UA_ResponseHeader& h);

// Message type id at the start of every body (any node id form, namespace 0 numeric).
std::uint32_t decodeTypeId(Decoder& d);

// ---- request parameters (everything after the request header) ----
enum class TimestampsToReturn : std::int32_t { Source = 0, Server = 1, Both = 2, Neither = 3 };

void encodeOpenSecureChannel(Encoder& e, bool renew, std::uint32_t requestedLifetimeMs);
void encodeCreateSession(Encoder& e, const std::string& endpointUrl, const std::string& sessionName,
                         double requestedTimeoutMs);
void encodeActivateSession(Encoder& e, const std::string& anonymousPolicyId);
void encodeCloseSession(Encoder& e, bool deleteSubscriptions);
void encodeRead(Encoder& e, const UA_ReadValueId* nodes, size_t count, TimestampsToReturn ts);
void encodeWrite(Encoder& e, const UA_WriteValue* values, size_t count);
void encodeCall(Encoder& e, const UA_CallMethodRequest* calls, size_t count);
void encodeCreateSubscription(Encoder& e, double publishingIntervalMs, std::uint32_t lifetimeCount,
                              std::uint32_t maxKeepAliveCount);
struct MonitoredItemRequest {
  // Dereferenced without a check by encodeCreateMonitoredItems, so it must not be null.
  const UA_NodeId* nodeId;
  // Sent with the item. Data-change notifications carry this handle back, and decodePublish stores
  // it in ItemNotification.
  std::uint32_t clientHandle;
  double samplingIntervalMs;
};
void encodeCreateMonitoredItems(Encoder& e, std::uint32_t subscriptionId, const std::vector<MonitoredItemRequest>& items);
void encodeDeleteMonitoredItems(Encoder& e, std::uint32_t subscriptionId, const std::vector<std::uint32_t>& ids);
void encodeDeleteSubscriptions(Encoder& e, const std::vector<std::uint32_t>& ids);
struct Acknowledgement {
  // One entry per notification message being acknowledged, written as the two UInt32 values in
  // this order.
  std::uint32_t subscriptionId;
  std::uint32_t sequenceNumber;
};
void encodePublish(Encoder& e, const std::vector<Acknowledgement>& acks);

// ---- responses (decoded after the type id) ----
struct OpenSecureChannelResult {
  std::uint32_t channelId = 0;
  std::uint32_t tokenId = 0;
  std::uint32_t revisedLifetimeMs = 0;
};
// serviceResult is written from the response header before the body is read. If the body then
// throws, it still holds the header's result; if the header throws, it is unchanged.
OpenSecureChannelResult decodeOpenSecureChannel(Decoder& d, UA_StatusCode& serviceResult);

struct CreateSessionResult {
  // Decoded into storage owned by this result.
  UaPtr<UA_NodeId> authenticationToken;
  double revisedSessionTimeoutMs = 0;
  // Empty when no endpoint offers an anonymous token with security mode None and policy None.
  std::string anonymousPolicyId;
  std::uint32_t maxRequestMessageSize = 0;
};
CreateSessionResult decodeCreateSession(Decoder& d, UA_StatusCode& serviceResult);

// Responses whose content beyond the header the client does not use.
UA_StatusCode decodeHeaderOnly(Decoder& d);

// These decode the whole response structure, header included, into library-owned storage.
UaPtr<UA_ReadResponse> decodeRead(Decoder& d);
UaPtr<UA_WriteResponse> decodeWrite(Decoder& d);
UaPtr<UA_CallResponse> decodeCall(Decoder& d);

struct CreateSubscriptionResult {
  std::uint32_t subscriptionId = 0;
  double revisedPublishingIntervalMs = 0;
  std::uint32_t revisedLifetimeCount = 0;
  std::uint32_t revisedMaxKeepAliveCount = 0;
};
CreateSubscriptionResult decodeCreateSubscription(Decoder& d, UA_StatusCode& serviceResult);

struct MonitoredItemResult {
  // Read per item. monitoredItemId is read whatever this status is.
  UA_StatusCode status;
  std::uint32_t monitoredItemId;
};
std::vector<MonitoredItemResult> decodeCreateMonitoredItems(Decoder& d, UA_StatusCode& serviceResult);

struct ItemNotification {
  std::uint32_t clientHandle;
  // Allocated per notification with the library deleter, so it can be shared beyond the
  // PublishResult.
  std::shared_ptr<UA_DataValue> value;
};
struct PublishResult {
  std::uint32_t subscriptionId = 0;
  bool moreNotifications = false;
  std::uint32_t sequenceNumber = 0;
  // True when the notification array is null or empty. It stays true even if notifications of
  // unused kinds were skipped.
  bool keepAlive = true;  // no notification data at all
  std::vector<ItemNotification> dataChanges;
  // The first UInt32 of each status-change notification body, in arrival order.
  std::vector<UA_StatusCode> statusChanges;
};
PublishResult decodePublish(Decoder& d, UA_StatusCode& serviceResult);

}  // namespace orv::dax::opcua::services
