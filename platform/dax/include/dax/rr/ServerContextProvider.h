// Per-thread server context: while a server calls a service implementation, the
// implementation reaches the middleware object that serves it through
// ServerContextProvider::getInstance().
#pragma once

#include <memory>

namespace orv {
namespace dax {

class Dax;

namespace rr {

class ServerContextBase {
 public:
  virtual std::shared_ptr<orv::dax::Dax> getDax() const = 0;
  virtual ~ServerContextBase() = default;
};

class ServerContextProvider {
 public:
  // Owning pointer to the calling thread's current context (defined in libdax).
  static thread_local std::unique_ptr<ServerContextBase> instance;

  // Installs `context` (left empty) as the thread's context, then destroys the previous
  // one. An empty `context` clears the thread's context.
  template <class T>
  static void setInstance(std::unique_ptr<T>& context) {
    std::unique_ptr<ServerContextBase> next(context.release());
    instance.swap(next);
  }

  // The calling thread's context, or null.
  static ServerContextBase* getInstance();
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
