// A middleware back-end that forwards data entities and clients to plug-ins of the word "fake".
#include "brix/testing/RefusingDax.h"
#include "dax/PluginDax.h"

namespace {

using orv::dax::Dax;
using Forwarding = orv::dax::PluginDax<Dax>;

// Middleware of the word "fake" that adds nothing of its own beyond the two forwarding overrides
// below.
class FakeDax : public brix::testing::RefusingDax<Forwarding> {
 public:
  explicit FakeDax(Properties properties) : RefusingDax(std::move(properties)) {}
  std::string getWord() const override { return "fake"; }

  // Calls PluginDax's version by qualified name, skipping whatever RefusingDax defines for this
  // call.
  void* createDataEntity(const std::string& libraryName, const std::string& name) override {
    return Forwarding::createDataEntity(libraryName, name);
  }
  void* createClient(const std::string& libraryName, const std::string& name, const orv::dax::Uri& uri,
                     const RrQoSList& qos, const Properties& properties) override {
    return Forwarding::createClient(libraryName, name, uri, qos, properties);
  }
};

}  // namespace

DAX_EXPORT orv::dax::Dax* dax_create_middleware(const orv::dax::Dax::Properties& properties) {
  // A "fail" property makes creation throw, so fail=x gives DaxException "fake refused: x" and no
  // object.
  if (properties.count("fail")) throw orv::dax::DaxException("fake refused: " + properties.at("fail"));
  // Returns a new object on each call; no instance is shared between calls.
  return new FakeDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
