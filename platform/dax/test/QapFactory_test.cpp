/*
 * Tests the QapFactory registry with a NamedDax whose create methods return null. The tests cover
 * lookup by name and by URI scheme, replacement, removal, the error texts, the default
 * createServer refusal, and that errors are also boost::exception objects. The singleton is shared
 * across tests, so the registry test removes the names it registered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <boost/exception/exception.hpp>

#include "dax/DaxException.h"
#include "dax/QapFactory.h"

namespace {

using orv::dax::Dax;
using orv::dax::QapFactory;

// A minimal Dax that reports only its word; every create method it overrides returns nullptr, and
// createServer comes from the base class.
class NamedDax : public Dax {
 public:
  explicit NamedDax(std::string word) : m_word(std::move(word)) {}
  std::string getWord() const override { return m_word; }
  void* createPublisher(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                        const Properties&) override { return nullptr; }
  void* createSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                         const Properties&) override { return nullptr; }
  void* createMrvSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                            const Properties&) override { return nullptr; }
  void* createDataEntity(const std::string&, const std::string&) override { return nullptr; }
  void* createClient(const std::string&, const std::string&, const orv::dax::Uri&, const RrQoSList&,
                     const Properties&) override { return nullptr; }

 private:
  std::string m_word;
};

TEST(QapFactory, RegistryByNameAndByUriScheme) {
  auto& factory = QapFactory::getInstance();
  EXPECT_EQ(&factory, &QapFactory::getInstance());
  auto opc = std::make_shared<NamedDax>("opcua");
  auto zpb = std::make_shared<NamedDax>("zpb");
  // Registered as "opc" while its word is "opcua"; lookup uses only registered names, so "opcua"
  // is not found.
  factory.registerDax("opc", opc);
  factory.registerDax("zpb", zpb);
  EXPECT_TRUE(factory.isDaxRegistered("opc"));
  EXPECT_FALSE(factory.isDaxRegistered("opcua"));

  // The scheme before its first dot picks the entry: "opc.rr" and "opc.ps" give opc, and "zpb"
  // without a dot gives zpb.
  const std::pair<const char*, Dax*> cases[] = {
      {"opc.rr://localhost:4840/x#a", opc.get()}, {"opc.ps://h/p", opc.get()}, {"zpb.ps://127.0.0.1:5555/topic", zpb.get()},
      {"zpb.rr://127.0.0.1:5555/SaCmds", zpb.get()}, {"zpb://h/p", zpb.get()}};
  for (const auto& [text, dax] : cases) EXPECT_EQ(factory.getDax(orv::dax::Uri(text)).get(), dax) << text;
  EXPECT_EQ(factory.getDax("zpb"), zpb);

  factory.registerDax("zpb", opc);  // replaces
  EXPECT_EQ(factory.getDax("zpb"), opc);
  factory.unregisterDax("zpb");
  factory.unregisterDax("zpb");  // unknown: ignored
  factory.unregisterDax("opc");
  EXPECT_FALSE(factory.isDaxRegistered("zpb"));
  // With both names removed the registry holds no reference, so only the local opc pointer
  // remains.
  EXPECT_EQ(opc.use_count(), 1);
}

TEST(QapFactory, Errors) {
  auto& factory = QapFactory::getInstance();
  try {
    // The URI's scheme yields "dds", which nothing registered.
    factory.getDax(orv::dax::Uri("dds.ps:///PAXOR_QVS_CUR_OBS_ALTAZ"));
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "No middleware registered under name: dds");
  }
  EXPECT_THROW(factory.registerDax("zpb", nullptr), orv::dax::DaxException);
  try {
    // Registry names pass the same word check as plug-in parts.
    factory.registerDax("../x", std::make_shared<NamedDax>("x"));
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "Invalid middleware name: ../x");
  }
}

TEST(QapFactory, DefaultCreateServerRefuses) {
  NamedDax dax("opcua");
  try {
    // The base createServer throws a message naming the word and the URI.
    dax.createServer(orv::dax::Uri("opc.rr://h:1/s"), {});
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "Middleware opcua does not serve requests: opc.rr://h:1/s");
  }
}

// Raised through throw_exception: a Boost future that stores one rethrows the same class.
TEST(QapFactory, ErrorsAreRaisedThroughThrowException) {
  auto& factory = QapFactory::getInstance();
  NamedDax dax("opcua");
  const std::vector<std::function<void()>> raisers = {
      [&] { factory.getDax("nothing-here"); },
      [&] { factory.registerDax("zpb", nullptr); },
      [&] { dax.createServer(orv::dax::Uri("opc.rr://h:1/s"), {}); },
  };
  for (std::size_t i = 0; i < raisers.size(); ++i) {
    try {
      raisers[i]();
      ADD_FAILURE() << i;
    } catch (const orv::dax::DaxException& e) {
      // Each raised DaxException must also be reachable as a boost::exception.
      EXPECT_NE(dynamic_cast<const boost::exception*>(&e), nullptr) << i;
    }
  }
}

}  // namespace
