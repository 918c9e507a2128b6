/*
 * Holds a Kelm client made by an optional connect function, called once at construction and again
 * on each Reconnect.
 */
#include "pek/qap/KelmAdapter.h"

#include <utility>

namespace pek::qap {

KelmAdapter::KelmAdapter(Connect connect) : connect_(std::move(connect)) {
  if (connect_) kelm_ = connect_();
}

KelmAdapter::~KelmAdapter() = default;

void KelmAdapter::Reconnect() { kelm_ = connect_ ? connect_() : nullptr; }

std::shared_ptr<orv::kelm::QapKelm> KelmAdapter::GetKelmInstance() const { return kelm_; }

}  // namespace pek::qap
