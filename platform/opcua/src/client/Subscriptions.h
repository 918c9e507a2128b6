// The client's subscription: monitored items kept in step with the registrations, and the
// publish loop that delivers their values to the notification thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <dax/util/OpcUaClient.h>

#include "services/Messages.h"
#include "session/Session.h"

namespace orv::dax::opcua::client {

using ItemQueue = util::NotificationQueue<util::OpcUaClient::MonitoredNode>;

class Subscriptions : public std::enable_shared_from_this<Subscriptions> {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // `notify` runs item callbacks, `complete` settles the items' creation futures.
  Subscriptions(ItemQueue items, Post notify, Post complete, double publishingIntervalMs);

  // New session: create the subscription and every registered item, then `done`.
  void attach(std::shared_ptr<session::Session> session, std::function<void(UA_StatusCode, std::string)> done);
  // Session gone: forget everything the server had.
  void detach();
  // Registrations changed: create new items, delete removed ones.
  void sync();

 private:
  struct Item {
    std::shared_ptr<ItemQueue::Entry> entry;
    std::uint32_t serverId = 0;
    bool creating = false;
  };
  using Done = std::function<void(UA_StatusCode, std::string)>;

  // `refused`: the server answered with a refusal (a fault or a bad service result).
  using SubscriptionDone = std::function<void(UA_StatusCode, std::string, bool refused)>;

  void createSubscription(SubscriptionDone done);
  void createItems(Done done);
  void deleteRemoved();
  void publish();
  void onPublish(UA_StatusCode st, codec::Decoder* d);
  void deliver(services::PublishResult& r);
  void syncDone();
  // First outcome of an item's creation, told to whoever waits on its `created` future.
  void settle(ItemQueue::Entry& entry, UA_StatusCode status);
  // Settles every registered item that the server has not made yet.
  void settleWaiting(UA_StatusCode status);

  ItemQueue m_items;
  Post m_notify;
  Post m_complete;
  double m_publishingInterval;
  std::shared_ptr<session::Session> m_session;
  std::uint64_t m_generation = 0;
  std::uint32_t m_subscriptionId = 0;
  std::map<std::uint32_t, Item> m_known;  // by client handle
  std::vector<services::Acknowledgement> m_acks;
  int m_outstandingPublish = 0;
  int m_maxPublish = 2;
  bool m_syncing = false;
  bool m_syncAgain = false;
};

}  // namespace orv::dax::opcua::client
