// The framework's holder of the online-database connection.
#pragma once

#include <functional>
#include <memory>

#include "kelm/QapKelm.h"

namespace pek::qap {

class KelmAdapter {
 public:
  using Connect = std::function<std::shared_ptr<orv::kelm::QapKelm>()>;

  // Connects at once through `connect`; an empty result (or no function) leaves the adapter
  // without a client until Reconnect succeeds.
  explicit KelmAdapter(Connect connect = {});
  virtual ~KelmAdapter();

  // Sets the connection up again: the client becomes what `connect` returns now.
  virtual void Reconnect();

  // The current client; empty while there is no connection.
  std::shared_ptr<orv::kelm::QapKelm> GetKelmInstance() const;

 private:
  Connect connect_;
  std::shared_ptr<orv::kelm::QapKelm> kelm_;
};

}  // namespace pek::qap
