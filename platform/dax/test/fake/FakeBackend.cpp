// A middleware back-end that forwards data entities and clients to plug-ins of the word "fake".
#include "dax/Dax.h"
#include "dax/DaxException.h"
#include "dax/PluginDax.h"

namespace {

using orv::dax::Dax;

class FakeDax : public orv::dax::PluginDax<Dax> {
 public:
  explicit FakeDax(Properties properties) : m_properties(std::move(properties)) {}
  std::string getWord() const override { return "fake"; }

  void* createPublisher(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                        const Properties&) override {
    throw orv::dax::DaxException("fake has no publishers");
  }
  void* createSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                         const Properties&) override {
    throw orv::dax::DaxException("fake has no subscribers");
  }
  void* createMrvSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                            const Properties&) override {
    throw orv::dax::DaxException("fake has no subscribers");
  }

 private:
  Properties m_properties;
};

}  // namespace

DAX_EXPORT orv::dax::Dax* dax_create_middleware(const orv::dax::Dax::Properties& properties) {
  if (properties.count("fail")) throw orv::dax::DaxException("fake refused: " + properties.at("fail"));
  return new FakeDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
