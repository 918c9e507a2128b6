/*
 * Keeps one process-wide registry from middleware names to shared Dax objects, guarded by a single
 * mutex, so registration, lookup and removal can come from several threads. Names must pass the
 * same word check as plug-in file names, and a URI resolves to a name through its scheme.
 */
#include "dax/QapFactory.h"

#include "dax/DaxException.h"
#include "dax/DaxLoader.h"

namespace orv {
namespace dax {

QapFactory& QapFactory::getInstance() {
  static QapFactory factory;
  return factory;
}

// Registering a name that is already present replaces its object.
void QapFactory::registerDax(const std::string& name, const std::shared_ptr<Dax>& dax) {
  plugin::checkWord(name, "middleware name");
  if (!dax) throw_exception(DaxException("Cannot register a null middleware under name: " + name));
  std::lock_guard<std::mutex> lock(m_mutex);
  m_daxes[name] = dax;
}

// An unknown name is ignored.
void QapFactory::unregisterDax(const std::string& name) {
  std::shared_ptr<Dax> last;  // released after the lock, its destructor may take time
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_daxes.find(name);
  if (it == m_daxes.end()) return;
  last = std::move(it->second);
  m_daxes.erase(it);
}

bool QapFactory::isDaxRegistered(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_daxes.count(name) != 0;
}

// Returns a copy of the shared_ptr, so the object stays alive after a later unregister.
std::shared_ptr<Dax> QapFactory::getDax(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_daxes.find(name);
  if (it == m_daxes.end()) throw_exception(DaxException("No middleware registered under name: " + name));
  return it->second;
}

std::shared_ptr<Dax> QapFactory::getDax(const Uri& uri) const { return getDax(middlewareName(uri)); }

// Takes the scheme up to its first dot: "opc.rr" gives "opc", and "zpb", which has no dot, is kept
// whole.
std::string QapFactory::middlewareName(const Uri& uri) {
  const std::string scheme = uri.scheme();
  return scheme.substr(0, scheme.find('.'));
}

}  // namespace dax
}  // namespace orv
