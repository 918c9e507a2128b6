/*
 * Loads the built ZPB plugin library and checks each of the four topics the way the middleware
 * core would. It looks up the factory symbol built from the topic's traits, creates an entity,
 * encodes it, and decodes the bytes into a second entity from the same factory. The two entities
 * must then compare equal. A second test checks the library's file name.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "dax/PluginContract.h"
#include "dax/ps/ZpbDataEntity.h"

namespace {

// Opens the library named by BRIX_ZPB_PLUGIN on the first call and reuses the handle for later
// calls, including a null handle if that first open failed. RTLD_NOW resolves every symbol at load
// time, and RTLD_LOCAL keeps them out of the global symbol scope.
void* plugin() {
  static void* handle = dlopen(BRIX_ZPB_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Looks the factory up by the name the middleware core builds from the type's traits,
// and checks that what it makes is a working ZPB entity.
template <class T>
void expectUsableEntityFromFactory() {
  // The symbol is built from the "zpb" prefix, the data-entity role and the type's trait name.
  const std::string symbol = orv::dax::plugin::factorySymbol("zpb", orv::dax::plugin::role::kDataEntity,
                                                              orv::dax::DaxTypeTraits<T, true>::name);
  SCOPED_TRACE(symbol);
  ASSERT_NE(plugin(), nullptr) << dlerror();
  auto factory = reinterpret_cast<orv::dax::plugin::DataEntityFactory<T>>(dlsym(plugin(), symbol.c_str()));
  ASSERT_NE(factory, nullptr) << dlerror();

  // unique_ptr<T> owns each entity the factory creates and deletes it through T.
  std::unique_ptr<T> entity(factory());
  ASSERT_NE(entity, nullptr);
  auto* zpb = dynamic_cast<orv::dax::ps::ZpbDataEntity<T>*>(entity.get());
  ASSERT_NE(zpb, nullptr);
  brixlcsif::memory::fill(*entity, 4);

  std::string bytes;
  ASSERT_TRUE(zpb->toByteArray(bytes));
  // A second entity from the same factory receives the bytes, as a peer on the other end would.
  std::unique_ptr<T> received(factory());
  ASSERT_TRUE(dynamic_cast<orv::dax::ps::ZpbDataEntity<T>&>(*received).fromByteArray(bytes));
  EXPECT_EQ(brixlcsif::memory::firstDifference(*received, *entity), "");
}

TEST(Plugin, EveryDataEntityFactoryMakesAUsableEntity) {
  expectUsableEntityFromFactory<brixlcsif::PsMeasurements>();
  expectUsableEntityFromFactory<brixlcsif::SaMeasurements_slow>();
  expectUsableEntityFromFactory<brixlcsif::SaMeasurements_medium>();
  expectUsableEntityFromFactory<brixlcsif::SaMeasurements_fast>();
}

TEST(Plugin, FileCarriesTheLibraryVersion) {
  // Only the part after the last slash is compared, so the directory the library is built in does
  // not matter.
  EXPECT_EQ(std::string(BRIX_ZPB_PLUGIN).substr(std::string(BRIX_ZPB_PLUGIN).rfind('/') + 1),
            "libdax-zpb-brixlcsif.so.0.2");
}

}  // namespace
