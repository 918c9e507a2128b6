/*
 * Fixes the plug-in contract at compile time and at run time. The static_asserts check that the
 * factory pointer types spell the signatures exported symbols must have, and that a wrong
 * parameter order, middleware class or role gives a different type. The tests then fix the file
 * and symbol name formats and the mapping from registered middleware names to plug-in words.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "dax/PluginContract.h"
#include "fake/FakeTypes.h"

namespace {

namespace plugin = orv::dax::plugin;
using orv::dax::Dax;
using orv::dax::Uri;

// A middleware class distinct from Dax, so the checks can show that the class appears in the
// factory type.
struct Middleware : Dax {};

// The signatures the contract names, spelled out: the middleware object comes last.
using Publisher = orv::dax::ps::Publisher<fake::Thing>* (*)(const Uri&, const Dax::PsQoSList&, const Dax::Properties&,
                                                            const std::shared_ptr<Middleware>&);
using Client = fake::Client* (*)(const Uri&, const Dax::RrQoSList&, const Dax::Properties&,
                                 const std::shared_ptr<Middleware>&);
// Publisher and client factories take the URI, QoS list and properties, then the shared middleware
// object. A data entity factory takes nothing, and the back-end creator takes only properties.
static_assert(std::is_same<plugin::PublisherFactory<fake::Thing, Middleware>, Publisher>::value, "publisher");
static_assert(std::is_same<plugin::ClientFactory<fake::Client, Middleware>, Client>::value, "client");
static_assert(std::is_same<plugin::DataEntityFactory<fake::Thing>, fake::Thing* (*)()>::value, "data entity");
static_assert(std::is_same<plugin::MiddlewareFactory, Dax* (*)(const Dax::Properties&)>::value, "back-end");

// What DAX_CHECK_FACTORY refuses: the middleware object first, another middleware class, a
// subscriber where a publisher is asked for.
using MiddlewareFirst = orv::dax::ps::Publisher<fake::Thing>* (*)(const std::shared_ptr<Middleware>&, const Uri&,
                                                                  const Dax::PsQoSList&, const Dax::Properties&);
static_assert(!std::is_same<plugin::PublisherFactory<fake::Thing, Middleware>, MiddlewareFirst>::value, "order");
// Naming Dax instead of Middleware changes the last parameter's type, so the pointer types differ.
static_assert(!std::is_same<plugin::PublisherFactory<fake::Thing, Dax>, Publisher>::value, "middleware class");
static_assert(!std::is_same<plugin::SubscriberFactory<fake::Thing, Middleware>, Publisher>::value, "role");

// A back-end that declares MiddlewareFirst (as DDS does) is given its object first, and only then.
struct FirstMiddleware : Dax {};
using FirstPublisher = orv::dax::ps::Publisher<fake::Thing>* (*)(const std::shared_ptr<FirstMiddleware>&, const Uri&,
                                                                 const Dax::PsQoSList&, const Dax::Properties&);
}  // namespace
// The trait specialization must sit in the plugin namespace, so the anonymous namespace is closed
// around it and reopened.
template <>
struct orv::dax::plugin::MiddlewareFirst<FirstMiddleware> : std::true_type {};
namespace {
// With the trait set, PublisherFactory puts the shared middleware first and the other three
// parameters after it.
static_assert(std::is_same<plugin::PublisherFactory<fake::Thing, FirstMiddleware>, FirstPublisher>::value,
              "middleware first");

TEST(PluginContract, NamesFilesAndExports) {
  // The back-end file is libdax-<word>.so.0.2 and a plug-in file is
  // libdax-<word>-<library>.so.0.2. Symbols are generated_<word>_<role>_<type>, where the service
  // registration role spells "Server_registerService".
  EXPECT_EQ(plugin::backEndFile("zpb"), "libdax-zpb.so.0.2");
  EXPECT_EQ(plugin::pluginFile("zpb", "brixlcsif"), "libdax-zpb-brixlcsif.so.0.2");
  EXPECT_EQ(plugin::factorySymbol("zpb", plugin::role::kPublisher, "brixlcsif_PsMeasurements"),
            "generated_zpb_Publisher_brixlcsif_PsMeasurements");
  EXPECT_EQ(plugin::factorySymbol("zpb", plugin::role::kClient, "brixlcsif_SaCmdsSync"),
            "generated_zpb_Client_brixlcsif_SaCmdsSync");
  EXPECT_EQ(plugin::factorySymbol("zpb", plugin::role::kServiceRegistration, "brixlcsif_AsyncPsCmds"),
            "generated_zpb_Server_registerService_brixlcsif_AsyncPsCmds");
  EXPECT_EQ(plugin::factorySymbol("dds", plugin::role::kMrvSubscriber, "toskstubif_AltAz"),
            "generated_dds_MrvSubscriber_toskstubif_AltAz");
  EXPECT_EQ(plugin::factorySymbol("opcua", plugin::role::kDataEntity, "brixlcsif_SaMeasurements_fast"),
            "generated_opcua_DataEntity_brixlcsif_SaMeasurements_fast");
  EXPECT_EQ(plugin::factorySymbol("zpb", plugin::role::kSubscriber, "x"), "generated_zpb_Subscriber_x");
  EXPECT_STREQ(plugin::kMiddlewareSymbol, "dax_create_middleware");
}

TEST(PluginContract, OpcUaIsRegisteredAsOpcAndLoadedAsOpcua) {
  // Only the registered name "opc" maps to another word, "opcua"; every other name in these cases
  // maps to itself.
  const struct {
    const char* name;
    const char* word;
  } cases[] = {{"opc", "opcua"}, {"zpb", "zpb"}, {"dds", "dds"}, {"opcua", "opcua"}, {"fake", "fake"}};
  for (const auto& c : cases) EXPECT_EQ(plugin::wordOfMiddleware(c.name), c.word) << c.name;
}

}  // namespace
