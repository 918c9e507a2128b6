"""The ZPB data entities of an interface: each topic type held in its protobuf message.

Per topic type a class <Type>Impl in namespace <package>::zpb and the exported factory
generated_zpb_DataEntity_<package>_<Type> that the middleware core finds by name.
"""
from emitters.pubsub_exports import data_entity_export

# Element types whose array getters view the message's storage; the others are stored
# wider or as bytes and come back as owned copies.
VIEWED = {"double", "int32_t", "float", "uint32_t", "uint64_t"}
# Scalars stored wider than their value type, read back narrowed.
NARROWED = {"uint8_t", "uint16_t"}

CLASS_HEAD = """\
// Generated from the {pkg} interface description; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "{pkg}/{t}.h"
#include "dax/ps/ZpbDataEntity.h"

namespace generated {{
namespace zpb {{
namespace {pkg} {{
class {t};
}}
}}  // namespace zpb
}}  // namespace generated

namespace {pkg} {{
namespace zpb {{

// A {t} sample held in its protobuf message, which lives as long as the entity.
// Array views returned by the getters are valid while their field is unchanged.
class {cls} : public virtual {t}, public virtual orv::dax::ps::ZpbDataEntity<{t}> {{
 public:
  {cls}();
  ~{cls}() override;
  // A copy would share the message: copy through clone, copy or the interface's assignment.
  {cls}(const {cls}&) = delete;
  {cls}& operator=(const {cls}&) = delete;
  using {t}::operator=;

  std::unique_ptr<{t}> clone() const override;
  bool keyEquals(const {t}& other) const override;
  std::unique_ptr<{t}> cloneKey() const override;
  bool hasKey() const override;
"""

CLASS_TAIL = """
  bool toByteArray(zmq::message_t& bytes) const override;
  bool toByteArray(std::string& bytes) const override;
  bool fromByteArray(const std::string& bytes) override;
  bool fromByteArray(const void* data, std::size_t size) override;
  void copy(const {t}& other) override;

 private:
  std::shared_ptr<::generated::zpb::{pkg}::{t}> m_message;
}};

}}  // namespace zpb
}}  // namespace {pkg}
"""

SOURCE_HEAD = """\
// Generated from the {pkg} interface description; do not edit.
#include "{pkg}/zpb/{cls}.h"

#include "{proto}.pb.h"
#include "dax/PluginContract.h"
#include "dax/ps/ZpbMessageFields.h"

namespace {pkg} {{
namespace zpb {{

namespace fields = orv::dax::ps::zpbfields;

{cls}::{cls}() : m_message(std::make_shared<::generated::zpb::{pkg}::{t}>()) {{}}

{cls}::~{cls}() = default;

// Every field is stored, so every required value of the clone is present.
std::unique_ptr<{t}> {cls}::clone() const {{
  auto result = std::make_unique<{cls}>();
  result->copy(*this);
  return result;
}}

// The topic types have no key fields.
bool {cls}::keyEquals(const {t}&) const {{ return false; }}
std::unique_ptr<{t}> {cls}::cloneKey() const {{ return std::make_unique<{cls}>(); }}
bool {cls}::hasKey() const {{ return false; }}
"""

SOURCE_TAIL = """
bool {cls}::toByteArray(zmq::message_t& bytes) const {{ return fields::encode(*m_message, bytes); }}
bool {cls}::toByteArray(std::string& bytes) const {{ return fields::encode(*m_message, bytes); }}

bool {cls}::fromByteArray(const std::string& bytes) {{
  return fields::decode(*m_message, bytes.data(), bytes.size());
}}

bool {cls}::fromByteArray(const void* data, std::size_t size) {{ return fields::decode(*m_message, data, size); }}

// Field by field through other's getters and these setters, so other may be any implementation.
void {cls}::copy(const {t}& other) {{ {t}::operator=(other); }}

}}  // namespace zpb
}}  // namespace {pkg}

// Found by the middleware core by name; the caller owns the new, empty entity.
"""

SCALAR = """
{value} {cls}::get{X}() const {{
  return {read};
}}
void {cls}::set{X}({value} value) {{
  m_message->set_{f}(value);
}}
"""

ARRAY = """
{value} {cls}::get{X}() const {{
  return {read};
}}
void {cls}::set{X}(const {value}& value) {{
  fields::assign(*m_message->mutable_{f}(), value);
}}
void {cls}::swap{X}({value}& value) {{
  set{X}(value);
}}
"""


def declarations(f):
    if f.is_array:
        return ("\n  %s get%s() const override;\n" % (f.cpp_value, f.accessor) +
                "  void set%s(const %s& value) override;\n" % (f.accessor, f.cpp_value) +
                "  void swap%s(%s& value) override;\n" % (f.accessor, f.cpp_value))
    return ("\n  %s get%s() const override;\n" % (f.cpp_value, f.accessor) +
            "  void set%s(%s value) override;\n" % (f.accessor, f.cpp_value))


def definitions(cls, f):
    stored = "m_message->%s()" % f.name.lower()  # protobuf's accessors are lower-cased
    if f.is_array:
        read = ("fields::view(%s)" if f.type in VIEWED else "fields::copyAs<%s>(%%s)" % f.cpp_element) % stored
        template = ARRAY
    else:
        read = "static_cast<%s>(%s)" % (f.cpp_element, stored) if f.type in NARROWED else stored
        template = SCALAR
    return template.format(cls=cls, value=f.cpp_value, X=f.accessor, f=f.name.lower(), read=read)


def class_header(model, st):
    names = dict(pkg=model.package, t=st.name, cls=st.name + "Impl")
    return (CLASS_HEAD.format(**names) + "".join(declarations(f) for f in st.fields) +
            CLASS_TAIL.format(**names))


def class_source(model, st):
    names = dict(pkg=model.package, t=st.name, cls=st.name + "Impl",
                 proto=model.package[:1].upper() + model.package[1:])
    return (SOURCE_HEAD.format(**names) + "".join(definitions(names["cls"], f) for f in st.fields) +
            SOURCE_TAIL.format(**names) +
            data_entity_export("zpb", model.package, st.name, "::%s::zpb::%s" % (model.package, names["cls"])))


def generate(model):
    files = {}
    for st in model.structs:
        files["include/%s/zpb/%sImpl.h" % (model.package, st.name)] = class_header(model, st)
        files["src/%sImpl.cpp" % st.name] = class_source(model, st)
    return files
