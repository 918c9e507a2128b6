#include "network/uri.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <string>

namespace network {

uri::uri(const std::string& text) : m_text(text) {
  // Boost.URL rejects a second '#', which the controller's node ids need: split it off first.
  const auto hash = text.find('#');
  const std::string head = text.substr(0, hash);
  if (hash != std::string::npos) m_fragment = text.substr(hash + 1);
  auto parsed = boost::urls::parse_uri_reference(head);
  if (!parsed) throw uri_syntax_error("invalid URI \"" + text + "\": " + parsed.error().message());
  const boost::urls::url_view& u = *parsed;
  if (u.has_scheme()) m_scheme = std::string(u.scheme());
  if (u.has_authority()) {
    m_authority = std::string(u.encoded_authority());
    m_host = std::string(u.encoded_host_and_port());
    m_host = std::string(u.encoded_host_address());
    if (u.has_port()) {
      m_port = std::string(u.port());
      if (m_port->find_first_not_of("0123456789") != std::string::npos)
        throw uri_syntax_error("invalid URI \"" + text + "\": bad port");
    }
  }
  m_path = std::string(u.encoded_path());
  // After an authority the path is empty or absolute; anything else is a malformed authority.
  if (m_authority && !m_path.empty() && m_path.front() != '/')
    throw uri_syntax_error("invalid URI \"" + text + "\": bad authority");
  if (u.has_query()) m_query = std::string(u.encoded_query());
}

}  // namespace network
