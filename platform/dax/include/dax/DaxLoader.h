// Loading of middleware back-ends and interface plug-ins.
//
// Files are looked up in one directory: $DAX_PLUGIN_PATH when set and not empty, else the
// directory libdax itself was loaded from (so a build tree works without set-up).
// Back-end:  libdax-{word}.so.0.2, exporting dax_create_middleware.
// Plug-in:   libdax-{word}-{libraryName}.so.0.2, exporting generated_{word}_{role}_{name}.
// Names and signatures of the exports: dax/PluginContract.h.
// Words, library names, roles and type names must match [A-Za-z0-9_]+. Libraries are
// opened with RTLD_NODELETE and never unloaded, so objects they made stay valid.
#pragma once

#include <memory>
#include <string>

#include "dax/Dax.h"
#include "dax/PluginContract.h"

namespace orv {
namespace dax {

class QapFactory;

// Name of the environment variable that overrides the plug-in directory.
constexpr const char* DAX_PLUGIN_PATH_ENV = "DAX_PLUGIN_PATH";

// Loads the back-end of `word` and returns a new middleware object. Raises DaxException
// naming the file or symbol that is missing, or for a malformed word.
std::shared_ptr<Dax> loadDax(const std::string& word, const Dax::Properties& properties = {});

// Makes the middleware that serves `uri` available: registered already, or loaded and
// registered under the scheme's name (loaded as plugin::wordOfMiddleware of it: "opc" loads
// the word "opcua"). Returns the registry.
QapFactory& loadDaxForUri(const std::string& uri, const Dax::Properties& properties = {});

namespace plugin {

// The directory searched (see above), with no trailing '/'.
std::string pluginDirectory();

// Raises DaxException "Invalid <what>: <text>" unless text matches [A-Za-z0-9_]+.
void checkWord(const std::string& text, const char* what);

// Address of export `symbol` of library file `fileName` in pluginDirectory(). Raises
// DaxException "Cannot load middleware plug-in <path>: <reason>" or
// "Symbol <symbol> not found in <path>".
void* findSymbol(const std::string& fileName, const std::string& symbol);

// Export generated_{word}_{role}_{name} of libdax-{word}-{libraryName}.so.0.2.
void* findFactory(const std::string& word, const std::string& libraryName, const std::string& role,
                  const std::string& name);

// findFactory as a factory type of the contract (e.g. PublisherFactory<void, ZpbDax>): the
// one place where an export's address becomes a function to call.
template <class Factory>
Factory findFactoryAs(const std::string& word, const std::string& libraryName, const std::string& role,
                      const std::string& name) {
  static_assert(std::is_pointer<Factory>::value && std::is_function<std::remove_pointer_t<Factory>>::value,
                "a factory type of dax/PluginContract.h");
  return reinterpret_cast<Factory>(findFactory(word, libraryName, role, name));
}

}  // namespace plugin
}  // namespace dax
}  // namespace orv
