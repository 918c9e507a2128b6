/*
 * Reads a scalar's stored text back as a typed value. Booleans and numbers go through yaml-cpp's
 * conversion of a node built from the text, Binary decodes Base64, and strings come back as stored
 * unless the type is BINARY.
 */
#include "setra/QapConfigScalarValue.h"

#include <yaml-cpp/yaml.h>

#include "setra/QapConfigError.h"

namespace orv::setra {
namespace {

// yaml-cpp's own scalar conversions, so that the document's text reads as its file does.
template <class T>
T Converted(const std::string& text) {
  try {
    // "2" read as int gives 2, while "x" makes yaml-cpp throw, and that is raised as
    // QapConfigValueError.
    return YAML::Node(text).as<T>();
  } catch (const YAML::Exception& e) {
    throw QapConfigValueError(e.what());
  }
}

}  // namespace

template <>
Binary QapConfigScalarValue::As<Binary>() const {
  Binary value;
  value.bytes = YAML::DecodeBase64(m_text);
  // An empty result from non-empty text is treated as a decoding failure; empty text gives empty
  // bytes without error.
  if (value.bytes.empty() && !m_text.empty()) throw QapConfigValueError("invalid Base64 text");
  return value;
}

template <>
std::string QapConfigScalarValue::As<std::string>() const {
  // The numeric readers ignore the data type, so a scalar stored as INT can still be read as its
  // text.
  if (m_type != DataType::BINARY) return m_text;
  const Binary value = As<Binary>();
  return std::string(value.bytes.begin(), value.bytes.end());
}

template <>
bool QapConfigScalarValue::As<bool>() const {
  return Converted<bool>(m_text);
}

template <>
int QapConfigScalarValue::As<int>() const {
  return Converted<int>(m_text);
}

template <>
unsigned int QapConfigScalarValue::As<unsigned int>() const {
  return Converted<unsigned int>(m_text);
}

}  // namespace orv::setra
