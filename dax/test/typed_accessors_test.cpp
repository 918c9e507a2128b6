// QapFactory's typed publish/subscribe accessors, which return the API's entity types, over
// the core's fake back-end (staged next to libdax by platform/dax).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/DataEntity.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"
#include "brix/testing/Raised.h"

namespace fake {
// A topic type, for the typed publish/subscribe accessors.
struct Topic : orv::dax::ps::DataEntity<Topic> {
  // Stub overrides: the type only has to satisfy DataEntity and is never cloned or compared here.
  std::unique_ptr<Topic> clone() const override { return nullptr; }
  bool keyEquals(const Topic&) const override { return false; }
  std::unique_ptr<Topic> cloneKey() const override { return nullptr; }
  bool hasKey() const override { return false; }
};
}  // namespace fake
// These specializations give the library and type name strings for fake::Topic.
template <>
const char* orv::dax::DaxTypeTraits<fake::Topic, true>::libraryName = "fakelib";
template <>
const char* orv::dax::DaxTypeTraits<fake::Topic, true>::name = "fakelib_Topic";

namespace {

using brix::testing::raised;

using orv::dax::QapFactory;

TEST(TypedAccessors, ReachTheMiddlewareRegisteredForTheScheme) {
  // Clears the plugin-path variable so no inherited value affects loadDax.
  unsetenv(orv::dax::DAX_PLUGIN_PATH_ENV);
  // The fake back-end is registered under the scheme "fake", which the URI's "fake.ps" names. Each
  // typed accessor must reach it and pass on its DaxException text.
  QapFactory::getInstance().registerDax("fake", orv::dax::loadDax("fake", {}));
  const orv::dax::Uri uri("fake.ps://host:1/topic");
  const auto& qos = orv::dax::ps::qos::QoS::DEFAULT;
  EXPECT_EQ(raised<orv::dax::DaxException>([&] { QapFactory::getInstance().getPublisher<fake::Topic>(uri, qos); }), "fake has no publishers");
  EXPECT_EQ(raised<orv::dax::DaxException>([&] { QapFactory::getInstance().getSubscriber<fake::Topic>(uri, qos); }), "fake has no subscribers");
  // The MRV subscriber reports the same "no subscribers" text as the plain subscriber.
  EXPECT_EQ(raised<orv::dax::DaxException>([&] { QapFactory::getInstance().getMrvSubscriber<fake::Topic>(uri, qos); }), "fake has no subscribers");
  // Unregistering restores the singleton factory for later tests.
  QapFactory::getInstance().unregisterDax("fake");
}

}  // namespace
