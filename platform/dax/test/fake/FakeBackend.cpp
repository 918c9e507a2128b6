// A middleware back-end that forwards to plug-ins of the word "fake".
#include "dax/Dax.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"

namespace {

using orv::dax::Dax;

class FakeDax : public Dax {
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
  void* createDataEntity(const std::string& libraryName, const std::string& name) override {
    using Factory = void* (*)();
    return reinterpret_cast<Factory>(orv::dax::plugin::findFactory("fake", libraryName, "DataEntity", name))();
  }
  void* createClient(const std::string& libraryName, const std::string& name, const orv::dax::Uri& uri,
                     const RrQoSList& qos, const Properties& properties) override {
    using Factory = void* (*)(const orv::dax::Uri&, const RrQoSList&, const Properties&, const std::shared_ptr<Dax>&);
    return reinterpret_cast<Factory>(orv::dax::plugin::findFactory("fake", libraryName, "Client", name))(
        uri, qos, properties, shared_from_this());
  }

 private:
  Properties m_properties;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) orv::dax::Dax* dax_create_middleware(
    const orv::dax::Dax::Properties& properties) {
  if (properties.count("fail")) throw orv::dax::DaxException("fake refused: " + properties.at("fail"));
  return new FakeDax(properties);
}
