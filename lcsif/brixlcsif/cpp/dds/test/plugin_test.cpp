// The plug-in's data-entity factories, reached through the middleware core by the type traits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brixlcsif/brixlcsif.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/DdsDax.h"

namespace {

// Asks the loaded middleware for T's data entity by the library and type names in DaxTypeTraits;
// the factory returns a raw pointer that is cast to T and owned by the unique_ptr from here on.
template <class T>
void expectFactoryEntity(orv::dax::Dax& dax) {
  using Traits = orv::dax::DaxTypeTraits<T, true>;
  SCOPED_TRACE(Traits::name);
  std::unique_ptr<T> entity(static_cast<T*>(dax.createDataEntity(Traits::libraryName, Traits::name)));
  ASSERT_NE(entity, nullptr);
  EXPECT_FALSE(entity->hasKey());
  // The DDS entity class (its name is mangled into the type's name).
  EXPECT_NE(std::string(typeid(*entity).name()).find("ddsimpl"), std::string::npos);
  auto clone = entity->clone();
  // clone must produce the same dynamic type, so a clone of a DDS entity is again a DDS entity.
  EXPECT_EQ(typeid(*clone), typeid(*entity));
}

TEST(DdsPlugin, EveryDataEntityFactoryLoadsThroughTheCore) {
  // loadDax("dds") loads the DDS middleware; getWord and the dynamic cast to DdsDax confirm which
  // implementation came back.
  auto dax = orv::dax::loadDax("dds");
  ASSERT_EQ(dax->getWord(), "dds");
  ASSERT_NE(std::dynamic_pointer_cast<orv::dax::DdsDax>(dax), nullptr);
  expectFactoryEntity<brixlcsif::PsMeasurements>(*dax);
  expectFactoryEntity<brixlcsif::SaMeasurements_slow>(*dax);
  expectFactoryEntity<brixlcsif::SaMeasurements_medium>(*dax);
  expectFactoryEntity<brixlcsif::SaMeasurements_fast>(*dax);
}

TEST(DdsPlugin, TheMiddlewareRefusesClientsAndBadDomains) {
  auto dax = orv::dax::loadDax("dds");
  try {
    // Asking this middleware for a request/reply client throws a DaxException that names the
    // client type and the URI.
    dax->createClient("brixlcsif", "brixlcsif_SaCmdsSync", orv::dax::Uri("dds.rr:///SaCmds"), {}, {});
    ADD_FAILURE() << "no exception";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "The DDS middleware has no request/reply client: brixlcsif_SaCmdsSync at dds.rr:///SaCmds");
  }
  try {
    // A domain id of 300 is refused while loading, before any entity exists.
    orv::dax::loadDax("dds", {{"dds.domain_id", "300"}});
    ADD_FAILURE() << "no exception";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "invalid value for DAX property \"dds.domain_id\": 300");
  }
}

}  // namespace
