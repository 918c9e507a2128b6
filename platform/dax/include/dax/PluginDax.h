// Base of a back-end whose entities come from interface plug-ins: each create* finds the
// export generated_{getWord()}_{role}_{name} of libdax-{getWord()}-{libraryName}.so.0.2
// (dax/PluginContract.h) and calls it with the middleware object, as a std::shared_ptr<M>,
// in the contract's place for M. M is the back-end's own class (CRTP), or Dax for one that hands its exports the
// plain middleware.
//
// It also holds the properties given to loadDax, checked against the back-end's table when it
// is made (a bad value fails the loading, not the first entity): entities read them overlaid
// by their own (effectiveProperties).
//
// Every call may block while the plug-in is loaded (first use of a library) and for as long
// as the plug-in's factory takes; it raises DaxException for a missing plug-in or export,
// and lets the factory's exceptions pass. The object must be owned by a std::shared_ptr.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dax/Dax.h"
#include "dax/DaxLoader.h"
#include "dax/PluginContract.h"
#include "dax/util/Properties.h"

namespace orv {
namespace dax {

template <class M>
class PluginDax : public Dax {
 public:
  // Raises DaxException for a value `table` refuses.
  explicit PluginDax(Properties properties = {}, const std::vector<util::PropertySpec>& table = {})
      : m_properties(std::move(properties)) {
    util::checkAll(m_properties, table);
  }

  // The properties given to loadDax overlaid by an entity's: the entity's value wins.
  Properties effectiveProperties(const Properties& properties) const {
    return util::overlay(m_properties, properties);
  }
  const Properties& properties() const { return m_properties; }

  void* createPublisher(const std::string& libraryName, const std::string& name, const Uri& uri,
                        const PsQoSList& qos, const Properties& properties) override {
    return create(plugin::role::kPublisher, libraryName, name, uri, qos, properties);
  }
  void* createSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                         const PsQoSList& qos, const Properties& properties) override {
    return create(plugin::role::kSubscriber, libraryName, name, uri, qos, properties);
  }
  void* createMrvSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                            const PsQoSList& qos, const Properties& properties) override {
    return create(plugin::role::kMrvSubscriber, libraryName, name, uri, qos, properties);
  }
  void* createDataEntity(const std::string& libraryName, const std::string& name) override {
    return plugin::findFactoryAs<plugin::DataEntityFactory<void>>(getWord(), libraryName, plugin::role::kDataEntity,
                                                                  name)();
  }
  void* createClient(const std::string& libraryName, const std::string& name, const Uri& uri,
                     const RrQoSList& qos, const Properties& properties) override {
    return create(plugin::role::kClient, libraryName, name, uri, qos, properties);
  }

 protected:
  std::shared_ptr<M> self() { return std::static_pointer_cast<M>(shared_from_this()); }

 private:
  const Properties m_properties;

  template <class QoSList>
  void* create(const char* role, const std::string& libraryName, const std::string& name, const Uri& uri,
               const QoSList& qos, const Properties& properties) {
    const auto factory =
        plugin::findFactoryAs<plugin::EntityFactory<void, QoSList, M>>(getWord(), libraryName, role, name);
    if constexpr (plugin::MiddlewareFirst<M>::value) {
      return factory(self(), uri, qos, properties);
    } else {
      return factory(uri, qos, properties, self());
    }
  }
};

}  // namespace dax
}  // namespace orv
