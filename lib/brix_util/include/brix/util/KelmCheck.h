// Whether the online database holds a data point.
#pragma once

#include <string>

#include <network/uri.hpp>

#include "pek/qap/KelmAdapter.h"

namespace brix::util::kelm {

// Asks the adapter's database client; without a client the adapter reconnects once, and
// if there is still none the answer is false. Exceptions of the client pass through.
bool CheckIfDataPointExists(const network::uri& uri, pek::qap::KelmAdapter& adapter);

// The same for a URI given as text; a text that is not a URI throws network::uri_syntax_error.
bool CheckIfDataPointExists(const std::string& uri, pek::qap::KelmAdapter& adapter);

}  // namespace brix::util::kelm
