/*
 * Implements node access, building, scalar assignment and deep copy. Every accessor checks the
 * kind first and throws QapConfigTypeError with a fixed text, then QapConfigNotFoundError for a
 * missing name or index; the non-const accessors delegate to the const ones. A node holds a value,
 * elements and members side by side, but the builders fill only the part that matches its kind.
 * Scalar writes go through yaml-cpp: Base64 for binary text and YAML::Node's scalar form for typed
 * values.
 */
#include "setra/QapConfigNode.h"

#include <yaml-cpp/yaml.h>

#include <boost/core/demangle.hpp>
#include <typeinfo>

#include "setra/QapConfigError.h"

namespace orv::setra {
namespace {

template <class T>
std::string TypeName() {
  // Demangled so that messages show a readable type name; for std::string it begins with "std::".
  return boost::core::demangle(typeid(T).name());
}

// Defined only for the three types that AssignValue is instantiated for; any other T fails to
// link.
template <class T>
DataType DataTypeOf();
template <>
DataType DataTypeOf<bool>() {
  return DataType::BOOL;
}
template <>
DataType DataTypeOf<int>() {
  return DataType::INT;
}
template <>
DataType DataTypeOf<unsigned int>() {
  return DataType::UINT;
}

}  // namespace

const char* toString(NodeKind kind) {
  switch (kind) {
    case NodeKind::SCALAR: return "SCALAR";
    case NodeKind::SEQUENCE: return "SEQUENCE";
    case NodeKind::MAP: return "MAP";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

QapConfigNode::QapConfigNode(NodeKind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}

bool QapConfigNode::Has(const std::string& name) const {
  if (m_kind != NodeKind::MAP) throw QapConfigTypeError("Member existence by name is supported only on MAP nodes");
  return m_members.count(name) != 0;
}

const QapConfigNode& QapConfigNode::operator[](const std::string& name) const {
  if (m_kind != NodeKind::MAP) throw QapConfigTypeError("Member access by name not supported on non map nodes");
  const auto it = m_members.find(name);
  if (it == m_members.end()) throw QapConfigNotFoundError("Member " + name + " not defined in node " + m_name);
  return *it->second;
}

QapConfigNode& QapConfigNode::operator[](const std::string& name) {
  // Delegates to the const overload so the checks and messages live in one place.
  return const_cast<QapConfigNode&>(static_cast<const QapConfigNode&>(*this)[name]);
}

const QapConfigNode& QapConfigNode::operator[](std::size_t index) const {
  if (m_kind != NodeKind::SEQUENCE) {
    throw QapConfigTypeError("Member access by index not supported on non sequence nodes");
  }
  if (index >= m_elements.size()) {
    throw QapConfigNotFoundError("Element with index " + std::to_string(index) + " not defined in node " + m_name);
  }
  return *m_elements[index];
}

QapConfigNode& QapConfigNode::operator[](std::size_t index) {
  return const_cast<QapConfigNode&>(static_cast<const QapConfigNode&>(*this)[index]);
}

std::size_t QapConfigNode::GetSize() const {
  if (m_kind == NodeKind::SEQUENCE) return m_elements.size();
  if (m_kind == NodeKind::MAP) return m_members.size();
  throw QapConfigTypeError("GetSize() not supported on non sequence/map nodes");
}

// Returns an empty list for non-maps instead of throwing; std::map yields the names sorted.
std::vector<std::string> QapConfigNode::MemberNames() const {
  std::vector<std::string> names;
  for (const auto& member : m_members) names.push_back(member.first);
  return names;
}

const QapConfigScalarValue& QapConfigNode::GetScalarValueImpl() const {
  if (m_kind != NodeKind::SCALAR) {
    throw QapConfigTypeError("Invalid access to scalar value, node type is not SCALAR");
  }
  return m_value;
}

void QapConfigNode::RequireScalar() const {
  // Throws a plain QapConfigError: Assign wraps it into QapConfigValueError with reason
  // "disallowed by converter", while AssignValue and SetScalar let it escape unchanged.
  if (m_kind != NodeKind::SCALAR) throw QapConfigError("disallowed by converter");
}

// The node keeps its current data type. For BINARY the raw bytes of text are Base64-encoded before
// storing. Any std::exception becomes QapConfigValueError, and the message always names
// std::string's type.
void QapConfigNode::Assign(const std::string& text) {
  try {
    RequireScalar();
    if (m_value.GetDataType() == DataType::BINARY) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      m_value = QapConfigScalarValue(DataType::BINARY, YAML::EncodeBase64(bytes, text.size()));
    } else {
      m_value = QapConfigScalarValue(m_value.GetDataType(), text);
    }
    // Runs after the value is stored, so an exception from it still leaves the new value in place.
    PostAssign();
  } catch (const std::exception& e) {
    throw QapConfigValueError("Could not assign value of type " + TypeName<std::string>() + " to node " + m_name +
                              ", reason: " + e.what());
  }
}

template <class T>
void QapConfigNode::AssignValue(const T& value) {
  RequireScalar();
  // yaml-cpp's scalar text is stored, for example true as "true" and 42 as "42", so As<T> can read
  // it back through the same library.
  m_value = QapConfigScalarValue(DataTypeOf<T>(), YAML::Node(value).Scalar());
}

template void QapConfigNode::AssignValue<bool>(const bool&);
template void QapConfigNode::AssignValue<int>(const int&);
template void QapConfigNode::AssignValue<unsigned int>(const unsigned int&);

void QapConfigNode::SetMember(const std::string& name, std::shared_ptr<QapConfigNode> node) {
  if (m_kind != NodeKind::MAP) throw QapConfigTypeError("Member access by name not supported on non map nodes");
  // The stored node keeps the name it was created with; it is not renamed to the key.
  m_members[name] = std::move(node);
}

void QapConfigNode::Append(std::shared_ptr<QapConfigNode> node) {
  if (m_kind != NodeKind::SEQUENCE) {
    throw QapConfigTypeError("Member access by index not supported on non sequence nodes");
  }
  m_elements.push_back(std::move(node));
}

void QapConfigNode::SetScalar(QapConfigScalarValue value) {
  RequireScalar();
  m_value = std::move(value);
}

// Only the root takes the new name; elements keep their own names and members are renamed to their
// keys. The scalar value is copied for every kind.
std::shared_ptr<QapConfigNode> QapConfigNode::Clone(const std::string& name) const {
  auto copy = std::make_shared<QapConfigNode>(m_kind, name);
  copy->m_value = m_value;
  for (const auto& e : m_elements) copy->m_elements.push_back(e->Clone(e->m_name));
  for (const auto& m : m_members) copy->m_members[m.first] = m.second->Clone(m.first);
  return copy;
}

}  // namespace orv::setra
