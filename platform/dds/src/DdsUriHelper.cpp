/*
 * Checks DDS URIs and takes the topic name out of them. fault() finds the first rule a URI breaks,
 * checkUri() turns that into true, false or a DaxException, and topic() strips the leading slash
 * from a path that passed.
 */
#include "dax/DaxException.h"
#include "dax/DdsDax.h"

namespace orv::dax {

namespace {

// Why the URI is not a DDS URI, or "" when it is one.
std::string fault(const Uri& uri) {
  if (!DdsUriHelper::isPubSubUri(uri) && !DdsUriHelper::isReqResUri(uri)) return "scheme is not dds.ps or dds.rr";
  const std::string path = uri.path();
  // A path of only "/" or an empty one (as for "dds.ps:") fails here, so substr(1) in topic()
  // never runs on an empty path.
  if (path.size() < 2 || path[0] != '/') return "no name after '/'";
  for (std::size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/';
    if (!allowed) return "the name holds characters other than [A-Za-z0-9_/]";
  }
  return {};
}

}  // namespace

bool DdsUriHelper::checkUri(const Uri& uri, bool raise) {
  const std::string why = fault(uri);
  if (why.empty()) return true;
  if (raise) throw_exception(DaxException("Invalid DDS URI " + uri.string() + ": " + why));
  return false;
}

bool DdsUriHelper::isPubSubUri(const Uri& uri) { return uri.scheme() == "dds.ps"; }

bool DdsUriHelper::isReqResUri(const Uri& uri) { return uri.scheme() == "dds.rr"; }

std::string DdsUriHelper::topic(const Uri& uri, bool raise) {
  if (!checkUri(uri, raise)) return {};
  return uri.path().substr(1);
}

}  // namespace orv::dax
