// URI parsing for middleware addresses.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace network {

class uri_syntax_error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An absolute or relative URI reference. Components are returned as they stand in the
// text (not percent-decoded). The fragment is the raw text after the first '#', which
// may itself contain '#' (controller node ids do).
class uri {
 public:
  uri() = default;
  explicit uri(const std::string& text);
  explicit uri(const char* text) : uri(std::string(text)) {}

  bool empty() const { return m_text.empty(); }
  bool has_scheme() const { return m_scheme.has_value(); }
  bool has_authority() const { return m_authority.has_value(); }
  bool has_port() const { return m_port.has_value(); }
  bool has_query() const { return m_query.has_value(); }
  bool has_fragment() const { return m_fragment.has_value(); }

  std::string scheme() const { return m_scheme.value_or(""); }
  std::string authority() const { return m_authority.value_or(""); }
  std::string host() const { return m_host; }
  std::string port() const { return m_port.value_or(""); }
  std::string path() const { return m_path; }
  std::string query() const { return m_query.value_or(""); }
  std::string fragment() const { return m_fragment.value_or(""); }
  const std::string& string() const { return m_text; }

  bool operator==(const uri& o) const { return m_text == o.m_text; }
  bool operator!=(const uri& o) const { return !(*this == o); }
  bool operator<(const uri& o) const { return m_text < o.m_text; }

 private:
  std::string m_text;
  std::optional<std::string> m_scheme;
  std::optional<std::string> m_authority;
  std::string m_host;
  std::optional<std::string> m_port;
  std::string m_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

}  // namespace network
