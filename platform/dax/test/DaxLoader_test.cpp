/*
 * Exercises the plug-in loader against a fake back-end and its fakelib plug-in, which are expected
 * in the loader's own directory. The tests cover loading and registration through the factory, the
 * error texts for missing files and symbols, the rejection of non-word parts, and the environment
 * override. They share the QapFactory singleton and the process environment. Tests that register
 * "fake" unregister it again, and the override test unsets the variable at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "fake/FakeTypes.h"
#include "brix/testing/Raised.h"

// Gives the fake types the library name "fakelib" and prefixed type names, which the factory needs
// to create them below.
template <>
const char* orv::dax::DaxTypeTraits<fake::Thing, true>::libraryName = "fakelib";
template <>
const char* orv::dax::DaxTypeTraits<fake::Thing, true>::name = "fakelib_Thing";
template <>
const char* orv::dax::DaxTypeTraits<fake::Client, true>::libraryName = "fakelib";
template <>
const char* orv::dax::DaxTypeTraits<fake::Client, true>::name = "fakelib_Client";

namespace {

using brix::testing::raised;

using orv::dax::DaxException;
using orv::dax::QapFactory;

TEST(DaxLoader, LoadsBackEndAndPlugInsFromItsOwnDirectory) {
  // Unset so that the directory falls back to the loader's own.
  unsetenv(orv::dax::DAX_PLUGIN_PATH_ENV);
  auto dax = orv::dax::loadDax("fake", {});
  ASSERT_TRUE(dax);
  EXPECT_EQ(dax->getWord(), "fake");
  // loadDax does not register anything, so the test registers the back-end by hand.
  QapFactory::getInstance().registerDax("fake", dax);

  const orv::dax::Uri uri("fake.rr://host:1/svc");
  auto thing = QapFactory::getInstance().createDataEntity<fake::Thing>(uri);
  EXPECT_EQ(thing->what(), "thing");
  // The properties map passed here reaches the client, as property("mode") shows.
  auto client = QapFactory::getInstance().getClient<fake::Client>(uri, {}, {{"mode", "x"}});
  EXPECT_EQ(client->uri(), "fake.rr://host:1/svc");
  EXPECT_EQ(client->property("mode"), "x");
  EXPECT_EQ(client->word(), "fake");
  // Unregistered so that later tests see the singleton without "fake".
  QapFactory::getInstance().unregisterDax("fake");
}

TEST(DaxLoader, LoadDaxForUriRegistersOnce) {
  // The second call uses another scheme of the same middleware, finds "fake" already registered
  // and keeps the first object.
  auto& factory = orv::dax::loadDaxForUri("fake.ps://h:2/t");
  EXPECT_TRUE(factory.isDaxRegistered("fake"));
  const auto first = factory.getDax("fake");
  orv::dax::loadDaxForUri("fake.rr://h:2/t");
  EXPECT_EQ(factory.getDax("fake"), first);
  factory.unregisterDax("fake");
}

TEST(DaxLoader, MissingFilesAndSymbolsAreNamed) {
  const std::string dir = orv::dax::plugin::pluginDirectory();
  // rfind(..., 0) == 0 checks only the prefix, because the dlerror text that follows varies by
  // platform.
  EXPECT_EQ(raised<DaxException>([] { orv::dax::loadDax("nosuch"); }).rfind("Cannot load middleware plug-in " + dir + "/libdax-nosuch.so.0.2: ", 0), 0u);
  // The fakelib library loads but exports no Publisher for this type, so the error names the full
  // generated symbol.
  EXPECT_EQ(raised<DaxException>([] { orv::dax::plugin::findFactory("fake", "fakelib", "Publisher", "fakelib_Thing"); }),
            "Symbol generated_fake_Publisher_fakelib_Thing not found in " + dir + "/libdax-fake-fakelib.so.0.2");
  EXPECT_EQ(raised<DaxException>([] { orv::dax::plugin::findFactory("fake", "other", "DataEntity", "Thing"); })
                .rfind("Cannot load middleware plug-in " + dir + "/libdax-fake-other.so.0.2: ", 0),
            0u);
  // The fake creator itself throws when given property "fail", so its own text arrives rather than
  // "could not be created".
  EXPECT_EQ(raised<DaxException>([] { orv::dax::loadDax("fake", {{"fail", "bad"}}); }), "fake refused: bad");
}

TEST(DaxLoader, OnlyPlainWordsBuildFileNames) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { orv::dax::loadDax("../zpb"); }, "Invalid middleware word: ../zpb"},
      {[] { orv::dax::loadDax(""); }, "Invalid middleware word: "},
      {[] { orv::dax::plugin::findFactory("fake", "lib/x", "Client", "C"); }, "Invalid library name: lib/x"},
      {[] { orv::dax::plugin::findFactory("fake", "fakelib", "Client", "C;rm"); }, "Invalid type name: C;rm"},
      {[] { orv::dax::plugin::findFactory("fake", "fakelib", "Cli ent", "C"); }, "Invalid role: Cli ent"},
  };
  // Every case fails in checkWord before any file is opened.
  for (const auto& [call, text] : cases) EXPECT_EQ(raised<DaxException>(call), text);
}

TEST(DaxLoader, EnvironmentOverridesTheDirectory) {
  // The trailing slash checks the stripping, and because the path does not exist the error shows
  // the stripped directory.
  setenv(orv::dax::DAX_PLUGIN_PATH_ENV, "/nonexistent/plugins/", 1);
  EXPECT_EQ(orv::dax::plugin::pluginDirectory(), "/nonexistent/plugins");
  EXPECT_EQ(raised<DaxException>([] { orv::dax::loadDax("fake"); })
                .rfind("Cannot load middleware plug-in /nonexistent/plugins/libdax-fake.so.0.2: ", 0),
            0u);
  // Unset so that other tests return to the loader's own directory.
  unsetenv(orv::dax::DAX_PLUGIN_PATH_ENV);
}

}  // namespace
