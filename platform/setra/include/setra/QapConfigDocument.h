// A configuration document: named root nodes ("instances"), read from YAML, merged and
// checked. The YAML top level is a map whose members are the instances; a scalar tagged
// !!binary holds Base64 bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setra/QapConfigNode.h"

namespace orv::setra {

struct QapConfigIssue {
  enum Severity { WARNING, ERROR } severity;
  std::string message;
};

class QapConfigDocument {
 public:
  QapConfigDocument();

  // The instances: a map node whose members are the root nodes.
  QapConfigNode& Instances() { return *m_instances; }
  const QapConfigNode& Instances() const { return *m_instances; }

  // Raises QapConfigError with the parser's text when the file cannot be read or parsed,
  // or when its top level is not a map.
  static QapConfigDocument LoadFile(const std::string& path);
  static QapConfigDocument LoadText(const std::string& yaml);

  // Merges `other` into this document: maps member by member, other nodes replaced by
  // other's. A node that is a map on one side only raises QapConfigTypeError.
  void Merge(const QapConfigDocument& other);

  // What is wrong with the document: a member with an empty name is a warning.
  std::vector<QapConfigIssue> Check() const;

 private:
  std::shared_ptr<QapConfigNode> m_instances;
};

// Builds a document of maps: builder["cfg"]["x"] = node.
class QapConfigMapBuilder {
 public:
  class Reference {
   public:
    // The member `name` of this reference's map, made when absent.
    Reference operator[](const std::string& name) const;
    // Puts `node` at this reference.
    void operator=(std::shared_ptr<QapConfigNode> node) const;

   private:
    friend class QapConfigMapBuilder;
    Reference(QapConfigNode* parent, std::string name) : m_parent(parent), m_name(std::move(name)) {}
    QapConfigNode* m_parent;
    std::string m_name;
  };

  Reference operator[](const std::string& name) { return Reference(&m_document.Instances(), name); }
  QapConfigDocument Build() const { return m_document; }

 private:
  QapConfigDocument m_document;
};

}  // namespace orv::setra
