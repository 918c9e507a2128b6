/*
 * Loads middleware back-ends and generated factory functions from shared libraries in one plug-in
 * directory. That directory comes from an environment variable when it is set, and otherwise from
 * the directory of the library holding this code. File and symbol names are built only from parts
 * that checkWord accepts, then opened with dlopen and resolved with dlsym in findSymbol. loadDax
 * turns a back-end's exported creator into a shared Dax. loadDaxForUri registers it in the
 * QapFactory singleton under the URI's middleware name, unless that name is already registered.
 */
#include "dax/DaxLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "dax/DaxException.h"
#include "dax/QapFactory.h"

namespace orv {
namespace dax {
namespace plugin {

namespace {

// Asks dladdr which shared object or executable contains pluginDirectory and keeps the part before
// the last slash, so "/opt/x/lib/libdax.so" gives "/opt/x/lib"; a failed dladdr or a path without
// a slash gives ".".
std::string ownDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&pluginDirectory), &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// The variable is read on every call, so setting it takes effect at once, and an empty value
// counts as unset. Trailing slashes are stripped but a lone "/" is kept, so
// "/nonexistent/plugins/" becomes "/nonexistent/plugins".
std::string pluginDirectory() {
  const char* env = std::getenv(DAX_PLUGIN_PATH_ENV);
  if (env != nullptr && *env != '\0') {
    std::string dir = env;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  // The own directory is computed once, on first use, and cached for the life of the process.
  static const std::string own = ownDirectory();
  return own;
}

// Accepts only non-empty runs of ASCII letters, digits and underscores, so no slash, dot, space or
// semicolon can reach a path or symbol; "../zpb" and "" both throw "Invalid middleware word: ...".
void checkWord(const std::string& text, const char* what) {
  bool ok = !text.empty();
  for (const unsigned char c : text)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) throw_exception(DaxException(std::string("Invalid ") + what + ": " + text));
}

void* findSymbol(const std::string& fileName, const std::string& symbol) {
  const std::string path = pluginDirectory() + "/" + fileName;
  // dlopen is reference counted: opening again only finds the loaded library.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw_exception(DaxException("Cannot load middleware plug-in " + path + ": " + (reason ? reason : "unknown error")));
  }
  // Clears any pending error so that the state dlerror reports afterwards belongs to dlsym alone.
  dlerror();
  void* address = dlsym(handle, symbol.c_str());
  dlclose(handle);  // RTLD_NODELETE keeps it mapped
  if (address == nullptr) throw_exception(DaxException("Symbol " + symbol + " not found in " + path));
  return address;
}

// All four parts are checked before anything is built: the library file comes from word and
// libraryName, and the symbol comes from word, role and name.
void* findFactory(const std::string& word, const std::string& libraryName, const std::string& role,
                  const std::string& name) {
  checkWord(word, "middleware word");
  checkWord(libraryName, "library name");
  checkWord(role, "role");
  checkWord(name, "type name");
  return findSymbol(pluginFile(word, libraryName), factorySymbol(word, role, name));
}

}  // namespace plugin

std::shared_ptr<Dax> loadDax(const std::string& word, const Dax::Properties& properties) {
  plugin::checkWord(word, "middleware word");
  auto create = reinterpret_cast<plugin::MiddlewareFactory>(
      plugin::findSymbol(plugin::backEndFile(word), plugin::kMiddlewareSymbol));
  // The shared_ptr takes ownership of the raw pointer the creator returns; a null result becomes a
  // DaxException naming the word.
  std::shared_ptr<Dax> dax(create(properties));
  if (!dax) throw_exception(DaxException("Middleware " + word + " could not be created"));
  return dax;
}

// The name is the scheme before its first dot, so "fake.ps" gives "fake", and wordOfMiddleware
// maps it to the file word. An existing registration is kept, so only the first load sees
// properties.
QapFactory& loadDaxForUri(const std::string& uri, const Dax::Properties& properties) {
  static std::mutex loading;  // two threads asking for one middleware load it once
  std::lock_guard<std::mutex> lock(loading);
  QapFactory& factory = QapFactory::getInstance();
  const std::string name = QapFactory::middlewareName(Uri(uri));
  if (!factory.isDaxRegistered(name)) factory.registerDax(name, loadDax(plugin::wordOfMiddleware(name), properties));
  return factory;
}

}  // namespace dax
}  // namespace orv
