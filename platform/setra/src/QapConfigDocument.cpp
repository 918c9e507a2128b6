/*
 * Turns yaml-cpp trees into QapConfigNode trees, merges one document's instances into another's,
 * and walks a document for issues. Loading runs LoadFile or LoadText, then FromYamlDocument, then
 * FromYaml recursively, and yaml-cpp exceptions are rethrown as QapConfigError with their text.
 * Merge and Check both start at the instances map and recurse through MergeInto and CheckNode. A
 * builder Reference holds a raw pointer to a map inside the builder's document, so it is usable
 * only while that builder lives.
 */
#include "setra/QapConfigDocument.h"

#include <yaml-cpp/yaml.h>

#include "setra/QapConfigError.h"

namespace orv::setra {
namespace {

// Accepts both the shorthand tag and its full URI form as binary.
bool IsBinaryTag(const std::string& tag) { return tag == "!!binary" || tag == "tag:yaml.org,2002:binary"; }

// Each node is named after its map key, so the tree can report names in its error texts.
std::shared_ptr<QapConfigNode> FromYaml(const YAML::Node& yaml, const std::string& name) {
  switch (yaml.Type()) {
    case YAML::NodeType::Map: {
      auto node = std::make_shared<QapConfigNode>(NodeKind::MAP, name);
      for (const auto& member : yaml) {
        const std::string key = member.first.Scalar();
        node->SetMember(key, FromYaml(member.second, key));
      }
      return node;
    }
    case YAML::NodeType::Sequence: {
      auto node = std::make_shared<QapConfigNode>(NodeKind::SEQUENCE, name);
      // Sequence elements take the sequence's own name: both items of "list: [1, 2]" are named
      // "list".
      for (std::size_t i = 0; i < yaml.size(); ++i) node->Append(FromYaml(yaml[i], name));
      return node;
    }
    // Also covers null and undefined nodes; IsScalar is false for them, so a bare "a:" becomes a
    // STRING scalar with empty text.
    default: {
      auto node = std::make_shared<QapConfigNode>(NodeKind::SCALAR, name);
      const DataType type = IsBinaryTag(yaml.Tag()) ? DataType::BINARY : DataType::STRING;
      // The text is kept as written, so a !!binary scalar stores its Base64 text and is decoded
      // only when read.
      node->SetScalar(QapConfigScalarValue(type, yaml.IsScalar() ? yaml.Scalar() : std::string()));
      return node;
    }
  }
}

QapConfigDocument FromYamlDocument(const YAML::Node& root) {
  // A sequence or scalar top level such as "- a" is refused here, after yaml-cpp parsed it
  // successfully.
  if (!root.IsMap()) throw QapConfigError("configuration document: the top level is not a map");
  QapConfigDocument document;
  for (const auto& member : root) {
    const std::string key = member.first.Scalar();
    document.Instances().SetMember(key, FromYaml(member.second, key));
  }
  return document;
}

// Deep-copies source members that the target lacks, recurses where both sides are maps, and
// replaces any other pair wholesale, so a sequence is never merged element by element. A throw
// stops midway and leaves earlier members already merged. Example: target cfg{a:1,b:2} with source
// cfg{b:3,c:4} keeps a, replaces b with 3 and adds c.
void MergeInto(QapConfigNode& target, const QapConfigNode& source) {
  for (const auto& name : source.MemberNames()) {
    const QapConfigNode& from = source[name];
    if (!target.Has(name)) {
      // Cloning keeps the two documents from sharing nodes, so later edits to either stay
      // separate.
      target.SetMember(name, from.Clone(name));
      continue;
    }
    QapConfigNode& to = target[name];
    const bool toMap = to.GetKind() == NodeKind::MAP;
    if (toMap != (from.GetKind() == NodeKind::MAP)) {
      throw QapConfigTypeError("Node " + name + " is a " + toString(to.GetKind()) + " and cannot take a " +
                               toString(from.GetKind()));
    }
    if (toMap) {
      MergeInto(to, from);
    } else {
      target.SetMember(name, from.Clone(name));
    }
  }
}

void CheckNode(const QapConfigNode& node, std::vector<QapConfigIssue>& issues) {
  if (node.GetKind() == NodeKind::MAP) {
    for (const auto& name : node.MemberNames()) {
      // The warning names the parent map; the instances map has an empty name, so an empty key at
      // the top level yields a message ending in "node ".
      if (name.empty()) issues.push_back({QapConfigIssue::WARNING, "Empty member name in node " + node.GetName()});
      CheckNode(node[name], issues);
    }
  } else if (node.GetKind() == NodeKind::SEQUENCE) {
    for (std::size_t i = 0; i < node.GetSize(); ++i) CheckNode(node[i], issues);
  }
}

}  // namespace

// The instances map is created unnamed.
QapConfigDocument::QapConfigDocument() : m_instances(std::make_shared<QapConfigNode>(NodeKind::MAP)) {}

QapConfigDocument QapConfigDocument::LoadFile(const std::string& path) {
  try {
    return FromYamlDocument(YAML::LoadFile(path));
  } catch (const YAML::Exception& e) {
    throw QapConfigError(e.what());
  }
}

QapConfigDocument QapConfigDocument::LoadText(const std::string& yaml) {
  try {
    return FromYamlDocument(YAML::Load(yaml));
  } catch (const YAML::Exception& e) {
    throw QapConfigError(e.what());
  }
}

void QapConfigDocument::Merge(const QapConfigDocument& other) { MergeInto(*m_instances, *other.m_instances); }

std::vector<QapConfigIssue> QapConfigDocument::Check() const {
  std::vector<QapConfigIssue> issues;
  CheckNode(*m_instances, issues);
  return issues;
}

// A Reference names a member that may not exist yet; indexing creates it as an empty map when
// absent and points the new reference inside it. For builder["cfg"]["x"] = node, "cfg" is created
// in the instances map and node is stored as cfg.x. If the member exists and is not a map, the
// next Has or SetMember on it throws QapConfigTypeError.
QapConfigMapBuilder::Reference QapConfigMapBuilder::Reference::operator[](const std::string& name) const {
  if (!m_parent->Has(m_name)) m_parent->SetMember(m_name, std::make_shared<QapConfigNode>(NodeKind::MAP, m_name));
  return Reference(&(*m_parent)[m_name], name);
}

void QapConfigMapBuilder::Reference::operator=(std::shared_ptr<QapConfigNode> node) const {
  // Replaces any member already stored under that name.
  m_parent->SetMember(m_name, std::move(node));
}

}  // namespace orv::setra
