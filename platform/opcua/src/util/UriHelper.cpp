/*
 * Parses and builds the fragment of OPC UA URIs, which is a comma-separated list of nodes written
 * as ns=<index>;s=<string> or ns=<index>;i=<number>. FragmentBuilder appends string nodes and
 * percent-escapes every character that keep() rejects. getNodeIds splits a fragment on commas,
 * unescapes each identifier and parses it into an owned UA_NodeId. checkUri validates the scheme,
 * host, optional port and node list, throwing std::invalid_argument on failure. It returns an
 * opc.tcp endpoint made from the authority and path, without the fragment.
 */
#include <dax/OpcUaUriHelper.h>
#include <dax/util/OpcUaUtil.h>

#include <cctype>
#include <stdexcept>

namespace orv::dax {

namespace {

// Characters an identifier may carry unescaped inside the fragment.
bool keep(char c) {
  // std::isalnum needs an unsigned char value; a negative char such as a UTF-8 byte would be
  // undefined behaviour, so the cast comes first.
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '%': case '!': case '$': case '\'': case '(':
    case ')': case '*': case '+': case '=': case ':': case '@': case '/': case '?':
      return true;
    default:
      return false;  // ',' and ';' separate; '#', '&', blanks and the rest are escaped
  }
}

// Returns -1 for any non-hex character, which lets unescape copy a malformed escape through as
// literal text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it, so "%2C" becomes ',' while "50%" and
    // "%zz" are copied unchanged.
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

using NodeHolder = util::UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>;

// Every failure throws std::invalid_argument quoting the whole input text. The new node is adopted
// by the holder right after allocation, so the holder owns it on every later throw path.
NodeHolder parseNode(const std::string& text) {
  // ns=<n>;s=<id> | ns=<n>;i=<number>
  auto bad = [&](const char* why) { return std::invalid_argument(std::string(why) + " in node \"" + text + "\""); };
  if (text.compare(0, 3, "ns=") != 0) throw bad("missing namespace");
  const auto semi = text.find(';');
  // semi == 3 means the namespace index is empty, as in "ns=;i=1".
  if (semi == std::string::npos || semi == 3) throw bad("missing identifier");
  const std::string ns = text.substr(3, semi - 3);
  unsigned long index = 0;
  for (char c : ns) {
    if (c < '0' || c > '9') throw bad("bad namespace index");
    index = index * 10 + static_cast<unsigned long>(c - '0');
    // The bound is checked after each digit, so long digit strings cannot overflow: 65535 passes
    // and 65536 fails. Leading zeros are accepted.
    if (index > 65535) throw bad("bad namespace index");
  }
  const std::string kind = text.substr(semi + 1, 2);
  const std::string id = unescape(text.substr(semi + 3));
  UA_NodeId* node = UA_NodeId_new();
  if (!node) throw std::bad_alloc();
  NodeHolder holder = NodeHolder::adopt(node);
  node->namespaceIndex = static_cast<UA_UInt16>(index);
  if (kind == "s=") {
    node->identifierType = UA_NODEIDTYPE_STRING;
    node->identifier.string = UA_String_fromChars(id.c_str());
    // UA_String_fromChars stops at the first NUL, so an identifier decoded from "%00" comes out
    // shorter and is rejected here.
    if (id.size() != node->identifier.string.length) throw bad("identifier with a zero byte");
  } else if (kind == "i=") {
    unsigned long long value = 0;
    // An empty identifier is rejected. The per-digit bound keeps the value within UA_UInt32:
    // 4294967295 passes and 4294967296 fails.
    if (id.empty()) throw bad("bad numeric identifier");
    for (char c : id) {
      if (c < '0' || c > '9') throw bad("bad numeric identifier");
      value = value * 10 + static_cast<unsigned long long>(c - '0');
      if (value > 0xFFFFFFFFull) throw bad("bad numeric identifier");
    }
    node->identifierType = UA_NODEIDTYPE_NUMERIC;
    node->identifier.numeric = static_cast<UA_UInt32>(value);
  } else {
    throw bad("unknown identifier type");
  }
  return holder;
}

std::vector<std::string> splitNodes(const std::string& fragment) {
  std::vector<std::string> parts;
  // An empty fragment names no nodes. A non-empty one always yields at least one part, and empty
  // pieces are kept: "a,,b" gives three parts, and the empty one later fails parsing.
  if (fragment.empty()) return parts;
  std::size_t from = 0;
  for (;;) {
    const auto comma = fragment.find(',', from);
    parts.push_back(fragment.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts;
}

}  // namespace

bool OpcUaUriHelper::isPubSubUri(const network::uri& uri) { return uri.scheme() == "opc.ps"; }

bool OpcUaUriHelper::isReqResUri(const network::uri& uri) { return uri.scheme() == "opc.rr"; }

// The index range is checked before m_text is touched, so a failed add leaves the fragment
// unchanged. Escapes use uppercase hex: a space becomes %20 and a comma %2C.
OpcUaUriHelper::FragmentBuilder& OpcUaUriHelper::FragmentBuilder::add(const std::pair<int, std::string>& node) {
  if (node.first < 0 || node.first > 65535) {
    throw std::invalid_argument("namespace index out of range: " + std::to_string(node.first));
  }
  static const char* digits = "0123456789ABCDEF";
  // The comma goes only between nodes, which is what splitNodes expects.
  if (!m_text.empty()) m_text.push_back(',');
  m_text += "ns=" + std::to_string(node.first) + ";s=";
  for (char c : node.second) {
    if (keep(c)) {
      m_text.push_back(c);
    } else {
      const auto u = static_cast<unsigned char>(c);
      m_text.push_back('%');
      m_text.push_back(digits[u >> 4]);
      m_text.push_back(digits[u & 15]);
    }
  }
  return *this;
}

namespace util {

std::vector<UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>> getNodeIds(const network::uri& uri) {
  std::vector<NodeHolder> nodes;
  // The first bad part throws, so the caller gets either every node or an exception.
  for (const auto& part : splitNodes(uri.fragment())) nodes.push_back(parseNode(part));
  return nodes;
}

std::string checkUri(const network::uri& uri, bool allowNoNodes, bool requirePort) {
  const std::string scheme = uri.scheme();
  // opc.tcp is accepted here in addition to the two schemes that OpcUaUriHelper tests for.
  if (scheme != "opc.ps" && scheme != "opc.rr" && scheme != "opc.tcp") {
    throw std::invalid_argument("not an OPC UA URI (scheme \"" + scheme + "\"): " + uri.string());
  }
  if (uri.host().empty()) throw std::invalid_argument("OPC UA URI without host: " + uri.string());
  if (requirePort && uri.port().empty()) throw std::invalid_argument("OPC UA URI without port: " + uri.string());
  // The nodes are parsed only to validate them, so a malformed fragment throws even when
  // allowNoNodes is true.
  const auto nodes = getNodeIds(uri);
  if (nodes.empty() && !allowNoNodes) throw std::invalid_argument("OPC UA URI names no node: " + uri.string());
  return "opc.tcp://" + uri.authority() + uri.path();
}

}  // namespace util
}  // namespace orv::dax
