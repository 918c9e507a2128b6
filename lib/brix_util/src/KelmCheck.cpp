/*
 * Answers data-point existence queries through the adapter's database client, with one reconnect
 * attempt when no client is available.
 */
#include "brix/util/KelmCheck.h"

#include <log4cplus/logger.h>

namespace brix::util::kelm {
namespace {
const log4cplus::Logger KELM_LOGGER = log4cplus::Logger::getInstance("kelmUtil");
}  // namespace

bool CheckIfDataPointExists(const network::uri& uri, pek::qap::KelmAdapter& adapter) {
  // The client is fetched again after Reconnect, because the first result stays empty.
  auto client = adapter.GetKelmInstance();
  if (!client) {
    adapter.Reconnect();
    client = adapter.GetKelmInstance();
    if (!client) return false;
  }
  return client->DataPointExists(uri);
}

bool CheckIfDataPointExists(const std::string& uri, pek::qap::KelmAdapter& adapter) {
  return CheckIfDataPointExists(network::uri(uri), adapter);
}

}  // namespace brix::util::kelm
