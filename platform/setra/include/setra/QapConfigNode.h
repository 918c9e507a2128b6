// A node of a configuration document: a scalar, a sequence of nodes or a map of named
// nodes. Nodes are shared between documents only through Clone; a node is used by one
// thread at a time.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setra/QapConfigScalarValue.h"

namespace orv::setra {

enum class NodeKind { SCALAR, SEQUENCE, MAP };

// "SCALAR", "SEQUENCE", "MAP".
const char* toString(NodeKind kind);

class QapConfigNode {
 public:
  explicit QapConfigNode(NodeKind kind, std::string name = {});

  NodeKind GetKind() const { return m_kind; }
  const std::string& GetName() const { return m_name; }

  // Maps only (QapConfigTypeError otherwise).
  bool Has(const std::string& name) const;
  // Member of a map (QapConfigTypeError on other kinds, QapConfigNotFoundError when absent).
  QapConfigNode& operator[](const std::string& name);
  const QapConfigNode& operator[](const std::string& name) const;
  // Element of a sequence (QapConfigTypeError on other kinds, QapConfigNotFoundError
  // when the index is not below the element count).
  QapConfigNode& operator[](std::size_t index);
  const QapConfigNode& operator[](std::size_t index) const;
  // Element count of a sequence, member count of a map (QapConfigTypeError otherwise).
  std::size_t GetSize() const;
  // Member names of a map in name order (empty for other kinds).
  std::vector<std::string> MemberNames() const;

  // Scalars only (QapConfigTypeError otherwise).
  const QapConfigScalarValue& GetScalarValueImpl() const;

  // Stores a text into a scalar: Base64-encoded into a BINARY scalar, else as it is. Any
  // failure is raised as QapConfigValueError "Could not assign value of type <type> to node
  // <name>, reason: <text>".
  void Assign(const std::string& text);
  // Stores a typed value (bool, int, unsigned int) into a scalar, with its data type.
  template <class T>
  void AssignValue(const T& value);
  // Completes an assignment; kept as a step so that derived documents can check values.
  void PostAssign() {}

  // Building: a member of a map (replacing one of the same name), an element of a sequence.
  void SetMember(const std::string& name, std::shared_ptr<QapConfigNode> node);
  void Append(std::shared_ptr<QapConfigNode> node);
  void SetScalar(QapConfigScalarValue value);

  // A deep copy, under another name.
  std::shared_ptr<QapConfigNode> Clone(const std::string& name) const;

 private:
  void RequireScalar() const;

  NodeKind m_kind;
  std::string m_name;
  QapConfigScalarValue m_value;
  std::vector<std::shared_ptr<QapConfigNode>> m_elements;
  std::map<std::string, std::shared_ptr<QapConfigNode>> m_members;
};

extern template void QapConfigNode::AssignValue<bool>(const bool&);
extern template void QapConfigNode::AssignValue<int>(const int&);
extern template void QapConfigNode::AssignValue<unsigned int>(const unsigned int&);

}  // namespace orv::setra
