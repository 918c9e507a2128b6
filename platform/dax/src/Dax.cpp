/*
 * Defines the default createServer, which refuses with a DaxException naming the middleware and
 * URI, and the per-thread context that ServerContextProvider hands out.
 */
#include "dax/Dax.h"

#include "dax/DaxException.h"
#include "dax/rr/ServerContextProvider.h"

namespace orv {
namespace dax {

std::shared_ptr<rr::Server> Dax::createServer(const Uri& uri, const Properties&) {
  throw_exception(DaxException("Middleware " + getWord() + " does not serve requests: " + uri.string()));
}

namespace rr {

// Each thread starts empty, so getInstance returns null until setInstance installs a context.
thread_local std::unique_ptr<ServerContextBase> ServerContextProvider::instance;

ServerContextBase* ServerContextProvider::getInstance() { return instance.get(); }

}  // namespace rr
}  // namespace dax
}  // namespace orv
