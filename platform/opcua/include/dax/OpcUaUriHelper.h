// Addresses of the OPC UA back-end: "opc.ps" (publish/subscribe) and "opc.rr"
// (request/reply, data access) URIs whose fragment lists the nodes as
// "ns=<index>;s=<identifier>" separated by ','.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <network/uri.hpp>

namespace orv {
namespace dax {

class OpcUaUriHelper {
 public:
  static bool isPubSubUri(const network::uri& uri);
  static bool isReqResUri(const network::uri& uri);

  // Writes a fragment from (namespace index, identifier) pairs in the order added.
  // Characters that would break the fragment are percent-encoded; '%' is kept as it is,
  // so identifiers may arrive with "%23" already written for '#'.
  class FragmentBuilder {
   public:
    FragmentBuilder& add(const std::pair<int, std::string>& node);
    FragmentBuilder& add(int namespaceIndex, const std::string& identifier) { return add({namespaceIndex, identifier}); }
    std::string string() const { return m_text; }

   private:
    std::string m_text;
  };
};

}  // namespace dax
}  // namespace orv
