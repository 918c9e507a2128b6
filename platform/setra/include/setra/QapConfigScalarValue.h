// The value of a scalar node: its text and the data type it was stored as. Values are kept
// as text (the form of the configuration file) and converted when read.
#pragma once

#include <string>
#include <vector>

namespace orv::setra {

// Bytes; written to and read from the document in Base64.
struct Binary {
  std::vector<unsigned char> bytes;
};

enum class DataType { STRING, BOOL, INT, UINT, BINARY };

class QapConfigScalarValue {
 public:
  QapConfigScalarValue() = default;
  QapConfigScalarValue(DataType type, std::string text) : m_type(type), m_text(std::move(text)) {}

  DataType GetDataType() const { return m_type; }
  // The stored text (Base64 for BINARY).
  const std::string& Text() const { return m_text; }

  // The value as T (std::string, bool, int, unsigned int, Binary). Raises
  // QapConfigValueError with the converter's text when the text does not convert.
  template <class T>
  T As() const;

 private:
  DataType m_type = DataType::STRING;
  std::string m_text;
};

template <>
std::string QapConfigScalarValue::As<std::string>() const;  // BINARY: the decoded bytes
template <>
bool QapConfigScalarValue::As<bool>() const;
template <>
int QapConfigScalarValue::As<int>() const;
template <>
unsigned int QapConfigScalarValue::As<unsigned int>() const;
template <>
Binary QapConfigScalarValue::As<Binary>() const;

}  // namespace orv::setra
