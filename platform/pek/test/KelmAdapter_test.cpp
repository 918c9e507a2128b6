/*
 * Tests that KelmAdapter calls its connect function once at construction and again on each
 * Reconnect, keeping whatever it returns, null included, and that without a connect function it
 * never holds a client.
 */
#include "pek/qap/KelmAdapter.h"

#include <gtest/gtest.h>

namespace {

TEST(KelmAdapter, ConnectsAtConstructionAndAgainOnReconnect) {
  int connects = 0;
  pek::qap::KelmAdapter adapter([&]() -> std::shared_ptr<orv::kelm::QapKelm> {
    ++connects;
    if (connects == 1) return nullptr;  // the database is not there yet
    // The second connect returns a client that knows one data point, so the checks below can tell
    // it apart.
    return std::make_shared<orv::kelm::QapKelm>(std::set<std::string>{"cii.oldb:///a/b"});
  });
  EXPECT_EQ(connects, 1);
  EXPECT_FALSE(adapter.GetKelmInstance());
  adapter.Reconnect();
  EXPECT_EQ(connects, 2);
  auto kelm = adapter.GetKelmInstance();
  ASSERT_TRUE(kelm);
  EXPECT_TRUE(kelm->DataPointExists(network::uri("cii.oldb:///a/b")));
  EXPECT_FALSE(kelm->DataPointExists(network::uri("cii.oldb:///a/c")));
}

TEST(KelmAdapter, WithoutConnectFunctionThereIsNoClient) {
  pek::qap::KelmAdapter adapter;
  adapter.Reconnect();
  EXPECT_FALSE(adapter.GetKelmInstance());
}

}  // namespace
