// Plug-in "fakelib" of the word "fake".
#include "FakeTypes.h"
#include "dax/PluginContract.h"

namespace {

// Its what() returns "thing", which lets a test confirm that this implementation came from the
// factory.
class ThingImpl : public fake::Thing {
 public:
  std::string what() const override { return "thing"; }
};

// Keeps the URI text, the properties and the middleware's word it was given, so a test can read
// back what the factory received.
class ClientImpl : public fake::Client {
 public:
  ClientImpl(std::string uri, orv::dax::Dax::Properties properties, std::string word)
      : m_uri(std::move(uri)), m_properties(std::move(properties)), m_word(std::move(word)) {}
  std::string uri() const override { return m_uri; }
  std::string property(const std::string& key) const override {
    const auto it = m_properties.find(key);
    // A missing key reads as "", the same as a key set to empty.
    return it == m_properties.end() ? "" : it->second;
  }
  std::string word() const override { return m_word; }

 private:
  std::string m_uri;
  orv::dax::Dax::Properties m_properties;
  std::string m_word;
};

}  // namespace

// Each call returns a new ThingImpl.
DAX_EXPORT fake::Thing* generated_fake_DataEntity_fakelib_Thing() { return new ThingImpl; }
DAX_CHECK_FACTORY(generated_fake_DataEntity_fakelib_Thing, orv::dax::plugin::DataEntityFactory<fake::Thing>);

// The QoS list is ignored. `dax` must be non-null, because its getWord() is stored in the client.
DAX_EXPORT fake::Client* generated_fake_Client_fakelib_Client(const orv::dax::Uri& uri, const orv::dax::Dax::RrQoSList&,
                                                              const orv::dax::Dax::Properties& properties,
                                                              const std::shared_ptr<orv::dax::Dax>& dax) {
  return new ClientImpl(uri.string(), properties, dax->getWord());
}
DAX_CHECK_FACTORY(generated_fake_Client_fakelib_Client, orv::dax::plugin::ClientFactory<fake::Client, orv::dax::Dax>);
