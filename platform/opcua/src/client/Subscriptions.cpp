/*
 * Keeps one OPC UA subscription on the current session in step with the registered monitored
 * nodes, and runs its publish loop. attach and sync delete removed items, create the subscription
 * when there is none, then create every registered item not yet in m_known; syncDone reruns sync
 * when a change arrived meanwhile. Each request callback compares the generation it captured with
 * m_generation, so answers meant for a session that attach or detach has replaced are ignored.
 * Publish responses go to deliver, which posts item callbacks through m_notify, while creation
 * outcomes are posted through m_complete.
 */
#include "client/Subscriptions.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <dax/util/OpcUaUtil.h>

#include "codec/CodecError.h"

namespace orv::dax::opcua::client {

namespace svc = services;
using codec::CodecError;

namespace {
log4cplus::Logger& logger() {
  static auto l = log4cplus::Logger::getInstance("daxOpcuaClient");
  return l;
}
const auto kRequestTimeout = std::chrono::seconds(10);
}  // namespace

Subscriptions::Subscriptions(ItemQueue items, Post notify, Post complete, double publishingIntervalMs)
    : m_items(std::move(items)),
      m_notify(std::move(notify)),
      m_complete(std::move(complete)),
      m_publishingInterval(publishingIntervalMs) {}

void Subscriptions::settle(ItemQueue::Entry& entry, UA_StatusCode status) {
  auto promise = std::move(entry.value.creation);  // only this thread touches it
  // Moving the promise out leaves the entry's pointer empty, so a later settle for the same entry
  // returns here and only the first outcome reaches the waiter.
  if (!promise) return;
  if (status == UA_STATUSCODE_GOOD) {
    // The promise is set inside a task posted to m_complete, not on this thread.
    m_complete([promise] { promise->set_value(); });
    return;
  }
  const std::string what = std::string(UA_StatusCode_name(status)) + ": monitored item on " +
                           util::nodeIdToString(entry.value.nodeId.get()) + " refused by the server";
  m_complete([promise, status, what] { promise->set_exception(util::OpcUaException(status, what)); });
}

void Subscriptions::settleWaiting(UA_StatusCode status) {
  for (auto& entry : m_items.snapshot()) {
    // Items absent from m_known were never sent or their creation failed; each one gets the same
    // status.
    if (m_known.find(entry->value.clientHandle) == m_known.end()) settle(*entry, status);
  }
}

void Subscriptions::attach(std::shared_ptr<session::Session> session, Done done) {
  m_session = std::move(session);
  // Starting a new generation makes every callback still pending from the old session return
  // early; the counters and the publish limit of 2 are reset to match.
  ++m_generation;
  m_known.clear();
  m_acks.clear();
  m_subscriptionId = 0;
  m_outstandingPublish = 0;
  m_maxPublish = 2;
  m_syncing = true;
  // The changes are taken so they are not replayed later, but attach works from the full snapshot.
  m_items.takeChanged();
  // With nothing registered no subscription is made; done is told of success at once.
  if (m_items.snapshot().empty()) {
    m_syncing = false;
    done(UA_STATUSCODE_GOOD, {});
    return;
  }
  auto self = shared_from_this();
  createSubscription([self, done](UA_StatusCode st, std::string why, bool) {
    if (st != UA_STATUSCODE_GOOD) {
      self->m_syncing = false;
      done(st, why);
      return;
    }
    self->createItems([self, done](UA_StatusCode st2, std::string why2) {
      // syncDone runs before done so that a sync requested during attach is carried out.
      self->syncDone();
      done(st2, why2);
    });
  });
}

void Subscriptions::detach() {
  // Creation promises of items in flight are not settled here; the bumped generation drops their
  // callbacks.
  ++m_generation;
  m_session.reset();
  m_known.clear();
  m_acks.clear();
  m_subscriptionId = 0;
  m_outstandingPublish = 0;
  m_syncing = false;
  m_syncAgain = false;
}

void Subscriptions::sync() {
  if (!m_session || !m_session->active()) return;  // attach does it all
  // Only one sync runs at a time; a request during one sets m_syncAgain, and syncDone runs sync
  // once more for all such requests.
  if (m_syncing) {
    m_syncAgain = true;
    return;
  }
  m_syncing = true;
  m_items.takeChanged();
  // Removed items are deleted before new ones are created.
  deleteRemoved();
  auto self = shared_from_this();
  auto afterSubscription = [self](UA_StatusCode st, std::string why, bool refused) {
    if (st != UA_STATUSCODE_GOOD) {
      LOG4CPLUS_ERROR(logger(), "cannot create the subscription: " << why);
      // Those waiting for their items learn of the refusal; a later change tries again.
      if (refused) self->settleWaiting(st);
      self->syncDone();
      return;
    }
    self->createItems([self](UA_StatusCode st2, std::string why2) {
      if (st2 != UA_STATUSCODE_GOOD) LOG4CPLUS_ERROR(logger(), "cannot create monitored items: " << why2);
      self->syncDone();
    });
  };
  if (m_subscriptionId == 0) {
    createSubscription(afterSubscription);
  } else {
    // An existing subscription skips straight to item creation.
    afterSubscription(UA_STATUSCODE_GOOD, {}, false);
  }
}

void Subscriptions::syncDone() {
  m_syncing = false;
  if (m_syncAgain) {
    m_syncAgain = false;
    sync();
  }
}

void Subscriptions::createSubscription(SubscriptionDone done) {
  // With no items there is no subscription; success is reported, and createItems then finds
  // m_subscriptionId at 0 and does nothing.
  if (m_items.snapshot().empty()) {
    done(UA_STATUSCODE_GOOD, {}, false);
    return;
  }
  channel::Bytes params;
  codec::Encoder e(params);
  svc::encodeCreateSubscription(e, m_publishingInterval, 300, 10);
  auto self = shared_from_this();
  const auto generation = m_generation;
  m_session->request(svc::msgid::CreateSubscriptionRequest, params, kRequestTimeout,
                     [self, generation, done](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
                       if (generation != self->m_generation) return;
                       if (st != UA_STATUSCODE_GOOD) {
                         // A decoder alongside a bad status means the server answered with a
                         // fault, which counts as a refusal.
                         done(st, why, d != nullptr);
                         return;
                       }
                       UA_StatusCode result = UA_STATUSCODE_GOOD;
                       svc::CreateSubscriptionResult r;
                       try {
                         r = svc::decodeCreateSubscription(*d, result);
                       } catch (const CodecError& err) {
                         done(err.code(), err.what(), false);
                         // The error is reported to done and then rethrown to the session's
                         // caller.
                         throw;
                       }
                       if (result != UA_STATUSCODE_GOOD) {
                         done(result, UA_StatusCode_name(result), true);
                         return;
                       }
                       self->m_subscriptionId = r.subscriptionId;
                       // The publish loop starts only once the server's subscription id is known.
                       self->publish();
                       done(UA_STATUSCODE_GOOD, {}, false);
                     });
}

void Subscriptions::createItems(Done done) {
  std::vector<std::shared_ptr<ItemQueue::Entry>> fresh;
  for (auto& entry : m_items.snapshot()) {
    // Fresh items are registered ones not in m_known, whether new or dropped after a failed
    // attempt.
    if (m_known.find(entry->value.clientHandle) == m_known.end()) fresh.push_back(entry);
  }
  if (fresh.empty() || m_subscriptionId == 0) {
    done(UA_STATUSCODE_GOOD, {});
    return;
  }
  std::vector<svc::MonitoredItemRequest> requests;
  for (auto& entry : fresh) {
    // Entered as creating before the request, so a sync meanwhile does not resend them and
    // deleteRemoved leaves them alone.
    m_known[entry->value.clientHandle] = Item{entry, 0, true};
    requests.push_back({entry->value.nodeId.get(), entry->value.clientHandle,
                        static_cast<double>(entry->value.samplingInterval.count())});
  }
  channel::Bytes params;
  codec::Encoder e(params);
  svc::encodeCreateMonitoredItems(e, m_subscriptionId, requests);
  auto self = shared_from_this();
  const auto generation = m_generation;
  m_session->request(
      svc::msgid::CreateMonitoredItemsRequest, params, kRequestTimeout,
      [self, generation, fresh, done](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
        if (generation != self->m_generation) return;
        if (st != UA_STATUSCODE_GOOD) {
          // Erasing them lets the next sync try again.
          for (auto& entry : fresh) {
            self->m_known.erase(entry->value.clientHandle);
            if (d != nullptr) self->settle(*entry, st);  // a service fault: the server refused them
          }
          done(st, why);
          return;
        }
        UA_StatusCode result = UA_STATUSCODE_GOOD;
        std::vector<svc::MonitoredItemResult> results;
        try {
          results = svc::decodeCreateMonitoredItems(*d, result);
        } catch (const CodecError& err) {
          done(err.code(), err.what());
          throw;
        }
        // A result count that differs from the request erases the items without settling them.
        if (result != UA_STATUSCODE_GOOD || results.size() != fresh.size()) {
          for (auto& entry : fresh) {
            self->m_known.erase(entry->value.clientHandle);
            if (result != UA_STATUSCODE_GOOD) self->settle(*entry, result);
          }
          done(result != UA_STATUSCODE_GOOD ? result : UA_STATUSCODE_BADUNEXPECTEDERROR,
               "CreateMonitoredItems returned " + std::string(UA_StatusCode_name(result)));
          return;
        }
        // Results are matched to fresh by position, in request order.
        for (std::size_t i = 0; i < fresh.size(); ++i) {
          auto& item = self->m_known[fresh[i]->value.clientHandle];
          item.creating = false;
          if (results[i].status == UA_STATUSCODE_GOOD) {
            item.serverId = results[i].monitoredItemId;
          } else {
            LOG4CPLUS_WARN(logger(), "monitored item on " << util::nodeIdToString(fresh[i]->value.nodeId.get())
                                                          << " refused: " << UA_StatusCode_name(results[i].status));
          }
          self->settle(*fresh[i], results[i].status);
        }
        self->deleteRemoved();  // removed while being created
        done(UA_STATUSCODE_GOOD, {});
      });
}

void Subscriptions::deleteRemoved() {
  std::vector<std::uint32_t> ids;
  for (auto it = m_known.begin(); it != m_known.end();) {
    // Items still being created are kept; the creation callback calls deleteRemoved again once
    // they are done.
    if (it->second.entry->removed && !it->second.creating) {
      // A serverId of 0 means the server never made the item, so there is nothing to delete there.
      if (it->second.serverId != 0) ids.push_back(it->second.serverId);
      it = m_known.erase(it);
    } else {
      ++it;
    }
  }
  // Local entries are erased even when no request can be sent.
  if (ids.empty() || !m_session || m_subscriptionId == 0) return;
  channel::Bytes params;
  codec::Encoder e(params);
  svc::encodeDeleteMonitoredItems(e, m_subscriptionId, ids);
  m_session->request(svc::msgid::DeleteMonitoredItemsRequest, params, kRequestTimeout,
                     [](UA_StatusCode st, const std::string& why, codec::Decoder*) {
                       // A failed delete is only logged; the items are already gone from m_known.
                       if (st != UA_STATUSCODE_GOOD) LOG4CPLUS_WARN(logger(), "DeleteMonitoredItems failed: " << why);
                     });
}

void Subscriptions::publish() {
  // Keeps up to m_maxPublish requests outstanding; each one carries the acknowledgements gathered
  // since the previous one.
  while (m_session && m_subscriptionId != 0 && m_outstandingPublish < m_maxPublish) {
    channel::Bytes params;
    codec::Encoder e(params);
    svc::encodePublish(e, m_acks);
    m_acks.clear();
    ++m_outstandingPublish;
    auto self = shared_from_this();
    const auto generation = m_generation;
    m_session->request(svc::msgid::PublishRequest, params, std::chrono::milliseconds(0),
                       [self, generation](UA_StatusCode st, const std::string&, codec::Decoder* d) {
                         if (generation != self->m_generation) return;
                         // Decremented before onPublish so that its call to publish can send a
                         // replacement.
                         --self->m_outstandingPublish;
                         self->onPublish(st, d);
                       });
  }
}

void Subscriptions::onPublish(UA_StatusCode st, codec::Decoder* d) {
  if (st == UA_STATUSCODE_BADTOOMANYPUBLISHREQUESTS) {
    // Caps the limit at what the server still holds, at least 1, without sending a new request:
    // with a limit of 2 and two outstanding, one refusal leaves one outstanding and a limit of 1.
    m_maxPublish = std::max(1, m_outstandingPublish);
    return;
  }
  if (st == UA_STATUSCODE_BADNOSUBSCRIPTION || st == UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID) {
    m_subscriptionId = 0;  // the server lost it: start again with every item
    m_known.clear();
    sync();
    return;
  }
  if (st != UA_STATUSCODE_GOOD) {
    // e.g. BadTimeout: ask again while the session lasts; a lost channel ends the loop.
    if (m_session && m_session->active()) publish();
    return;
  }
  UA_StatusCode result = UA_STATUSCODE_GOOD;
  svc::PublishResult r = svc::decodePublish(*d, result);  // a decoding error closes the channel
  // Keep-alive responses carry no notification to acknowledge.
  if (!r.keepAlive) m_acks.push_back({r.subscriptionId, r.sequenceNumber});
  deliver(r);
  for (UA_StatusCode s : r.statusChanges) {
    // The first bad status change drops the subscription and rebuilds it through sync; publishing
    // resumes once createSubscription succeeds.
    if (UA_StatusCode_isBad(s)) {
      LOG4CPLUS_WARN(logger(), "subscription ended by the server: " << UA_StatusCode_name(s));
      m_subscriptionId = 0;
      m_known.clear();
      sync();
      return;
    }
  }
  // Each good response is answered with a new request, which keeps the loop running.
  publish();
}

void Subscriptions::deliver(svc::PublishResult& r) {
  for (auto& change : r.dataChanges) {
    auto it = m_known.find(change.clientHandle);
    // Changes for handles no longer known, such as removed items or items of a dropped
    // subscription, are skipped.
    if (it == m_known.end()) continue;
    auto entry = it->second.entry;
    auto value = change.value;
    // The queue and value are captured by value so the task does not refer to this object.
    ItemQueue items = m_items;
    m_notify([items, entry, value]() mutable {
      items.invoke(entry, [&](util::OpcUaClient::MonitoredNode& node) {
        // Exceptions from user callbacks are logged so the notification thread keeps running.
        try {
          node.callback(value.get());
        } catch (const std::exception& e) {
          LOG4CPLUS_ERROR(logger(), "monitored item callback failed: " << e.what());
        } catch (...) {
          LOG4CPLUS_ERROR(logger(), "monitored item callback failed with an unknown exception");
        }
      });
    });
  }
}

}  // namespace orv::dax::opcua::client
