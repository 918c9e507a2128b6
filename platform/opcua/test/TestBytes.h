/*
 * Test helpers that convert between byte vectors and space-separated lowercase hex, so golden
 * messages can be written and compared as readable strings.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace opcuatest {

// "4d 53 47" -> bytes; blanks ignored.
inline std::vector<std::uint8_t> hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : text) {
    // Only hex digits are collected, so any separator works. A trailing odd digit is dropped by
    // the pair loop.
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes are joined by single spaces, the same format as the expected strings.
    if (i) s.push_back(' ');
    s.push_back(d[bytes[i] >> 4]);
    s.push_back(d[bytes[i] & 15]);
  }
  return s;
}

}  // namespace opcuatest
