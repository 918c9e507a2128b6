/*
 * Tests CheckIfDataPointExists against a scripted KelmAdapter. The adapter's clients come from a
 * list, one per connection attempt, and each client counts its DataPointExists queries and can be
 * made to throw. The cases pin the control path: ask the held client directly, reconnect once when
 * the adapter holds none, answer false when the reconnect still yields none, and let query and URI
 * errors escape to the caller.
 */
#include "brix/util/KelmCheck.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using brix::util::kelm::CheckIfDataPointExists;

// Counts database queries and can fail them.
class RecordingKelm : public orv::kelm::QapKelm {
 public:
  using QapKelm::QapKelm;
  // Counts before failing or delegating, so a query that throws still shows in queries.
  bool DataPointExists(const network::uri& uri) override {
    ++queries;
    if (fail) throw std::runtime_error("database unreachable");
    return QapKelm::DataPointExists(uri);
  }
  int queries = 0;
  bool fail = false;
};

// Hands out the clients of a list, one per connection attempt (null when exhausted); the
// first is taken when the adapter is built.
class ScriptedAdapter : public pek::qap::KelmAdapter {
 public:
  using Clients = std::vector<std::shared_ptr<orv::kelm::QapKelm>>;
  explicit ScriptedAdapter(Clients clients) : KelmAdapter(Script(std::move(clients))) {}
  void Reconnect() override {
    ++reconnects;
    KelmAdapter::Reconnect();
  }
  int reconnects = 0;

 private:
  static Connect Script(Clients clients) {
    // Copies of the returned functor share one list through the shared_ptr, so each call consumes
    // the next entry instead of starting over.
    auto left = std::make_shared<Clients>(std::move(clients));
    return [left]() -> std::shared_ptr<orv::kelm::QapKelm> {
      // To the adapter, an exhausted list and a null entry look the same: no client.
      if (left->empty()) return nullptr;
      auto next = left->front();
      left->erase(left->begin());
      return next;
    };
  }
};

const std::string POINT = "cii.oldb:///elt/m1/ps/temperature";

TEST(KelmCheck, AsksTheConnectedClient) {
  auto kelm = std::make_shared<RecordingKelm>(std::set<std::string>{POINT});
  ScriptedAdapter adapter({kelm});
  EXPECT_TRUE(CheckIfDataPointExists(POINT, adapter));
  EXPECT_FALSE(CheckIfDataPointExists(network::uri("cii.oldb:///elt/m1/other"), adapter));
  EXPECT_EQ(kelm->queries, 2);
  EXPECT_EQ(adapter.reconnects, 0);
}

TEST(KelmCheck, ReconnectsOnceWithoutClient) {
  auto kelm = std::make_shared<RecordingKelm>(std::set<std::string>{POINT});
  // The null entry is taken at construction, so the check has to reconnect, and the reconnect
  // takes kelm.
  ScriptedAdapter adapter({nullptr, kelm});
  EXPECT_TRUE(CheckIfDataPointExists(POINT, adapter));
  EXPECT_EQ(adapter.reconnects, 1);
}

TEST(KelmCheck, NoClientAfterReconnectIsFalse) {
  // Only one reconnect is tried; a second null client ends in false, not an exception.
  ScriptedAdapter adapter({nullptr, nullptr});
  EXPECT_FALSE(CheckIfDataPointExists(POINT, adapter));
  EXPECT_EQ(adapter.reconnects, 1);
}

TEST(KelmCheck, ErrorsPassThrough) {
  auto kelm = std::make_shared<RecordingKelm>();
  kelm->fail = true;
  ScriptedAdapter adapter({kelm});
  EXPECT_THROW(CheckIfDataPointExists(POINT, adapter), std::runtime_error);
  // The malformed text throws while it is turned into a URI, before any query, so queries stays at
  // 1.
  EXPECT_THROW(CheckIfDataPointExists("not a uri at all", adapter), network::uri_syntax_error);
  EXPECT_EQ(kelm->queries, 1);
}

}  // namespace
