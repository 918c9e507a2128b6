"""The OPC UA data entities of an interface: each topic type as one OPC UA value per field.

Per topic type a class generated::opcua::<package>::<Type> (fields in native form, node i
carrying field i), its traits orv::dax::icd::opcua::DaxOpcUaTraits and the exported factory
generated_opcua_DataEntity_<package>_<Type> that the middleware core finds by name.
"""
from emitters.pubsub_exports import data_entity_export

HEADER = "// Generated from the {pkg} interface description; do not edit.\n"

CLASS_HEAD = HEADER + """\
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "{pkg}/{t}.h"
#include "dax/ps/OpcUaDataEntity.h"
#include "dax/ps/OpcUaFields.h"

// The entity holds two DataEntity parts (its topic type's and its binding's); both are answered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"

namespace generated::opcua::{pkg} {{

// A {t} sample: fields in native form, arrays sharing their storage with the vectors
// handed out and taken in; node i of a topic URI carries field i.
class {t} : public ::{pkg}::{t}, public ::orv::dax::ps::OpcUaDataEntity<::{pkg}::{t}> {{
 public:
  static constexpr std::size_t kFieldCount = {n};

  {t}() = default;
  // Scalars copied, arrays sharing the other's storage, records copied unchanged.
  {t}(const {t}& other);
  // The interface's field-by-field assignment first, then every member.
  {t}& operator=(const {t}& other);
  ~{t}() override = default;

  std::unique_ptr<::{pkg}::{t}> clone() const override;
  bool keyEquals(const ::{pkg}::{t}& other) const override;
  std::unique_ptr<::{pkg}::{t}> cloneKey() const override;
  bool hasKey() const override;
"""

CLASS_TAIL = """
  std::size_t getDataValueCount() const override;
  void setOpcUaDataValues(UA_DataValue const* values) override;
  const UA_DataValue* getOpcUaDataValues() const override;
  void copy(const ::{pkg}::{t}& other) override;

 private:
{members}
  mutable std::array<UA_DataValue, kFieldCount> m_records{{}};
}};

}}  // namespace generated::opcua::{pkg}

#pragma GCC diagnostic pop

namespace orv::dax::icd::opcua {{

template <>
struct DaxOpcUaTraits<::{pkg}::{t}> {{
  static std::unique_ptr<::{pkg}::{t}> makeImpl();
  // True for an entity of this binding's class only.
  static bool isImpl(const ::{pkg}::{t}* value);
}};

}}  // namespace orv::dax::icd::opcua
"""

SOURCE_HEAD = HEADER + """\
#include "{pkg}/opcua/{t}.h"
#include "dax/PluginContract.h"

namespace generated::opcua::{pkg} {{

namespace {{
// Labels of the fields in type-mismatch messages.
{labels}
}}  // namespace

{t}::{t}(const {t}& other)
    : ::{pkg}::{t}(),
      ::orv::dax::ps::OpcUaDataEntity<::{pkg}::{t}>(),
{inits}      m_records(other.m_records) {{}}

{t}& {t}::operator=(const {t}& other) {{
  ::{pkg}::{t}::operator=(other);
{assign}  m_records = other.m_records;
  return *this;
}}

std::unique_ptr<::{pkg}::{t}> {t}::clone() const {{ return std::make_unique<{t}>(*this); }}
// The topic types have no key fields.
bool {t}::keyEquals(const ::{pkg}::{t}&) const {{ return false; }}
std::unique_ptr<::{pkg}::{t}> {t}::cloneKey() const {{ return std::make_unique<{t}>(); }}
bool {t}::hasKey() const {{ return false; }}
"""

SOURCE_TAIL = """
std::size_t {t}::getDataValueCount() const {{ return kFieldCount; }}

void {t}::setOpcUaDataValues(UA_DataValue const* values) {{
{reads}}}

const UA_DataValue* {t}::getOpcUaDataValues() const {{
  UA_DataValue* record = m_records.data();
{writes}  return m_records.data();
}}

// Through other's getters, so other may be of any implementation.
void {t}::copy(const ::{pkg}::{t}& other) {{
{copies}}}

}}  // namespace generated::opcua::{pkg}

std::unique_ptr<::{pkg}::{t}> orv::dax::icd::opcua::DaxOpcUaTraits<::{pkg}::{t}>::makeImpl() {{
  return std::make_unique<::generated::opcua::{pkg}::{t}>();
}}

bool orv::dax::icd::opcua::DaxOpcUaTraits<::{pkg}::{t}>::isImpl(const ::{pkg}::{t}* value) {{
  return dynamic_cast<const ::generated::opcua::{pkg}::{t}*>(value) != nullptr;
}}

// Found by the middleware core by name; the caller owns the new, zeroed entity.
"""

SCALAR = """
{value} {cls}::get{X}() const {{ return m_{f}.get(); }}
void {cls}::set{X}({value} value) {{ m_{f}.set(value); }}
"""

ARRAY = """
{value} {cls}::get{X}() const {{ return m_{f}.get(); }}
void {cls}::set{X}(const {value}& value) {{ m_{f}.set(value); }}
void {cls}::swap{X}({value}& value) {{ m_{f}.swap(value); }}
"""


def value_type(f):
    if f.is_array:
        return "::orv::dax::shared_vector<const %s>" % f.cpp_element
    return f.cpp_element


def storage_type(f):
    kind = "FlexibleSharedArray" if f.is_array else "Scalar"
    return "::orv::dax::icd::opcua::%s<%s>" % (kind, f.cpp_element)


def declarations(f):
    v = value_type(f)
    out = "\n  %s get%s() const override;\n" % (v, f.accessor)
    if f.is_array:
        out += "  void set%s(const %s& value) override;\n" % (f.accessor, v)
        out += "  void swap%s(%s& value) override;\n" % (f.accessor, v)
    else:
        out += "  void set%s(%s value) override;\n" % (f.accessor, v)
    return out


def definitions(st, f):
    template = ARRAY if f.is_array else SCALAR
    return template.format(cls=st.name, value=value_type(f), X=f.accessor, f=f.name)


def label(model, st, f):
    return "::%s::%s.%s" % (model.package, st.name, f.name)


def class_header(model, st):
    names = dict(pkg=model.package, t=st.name, n=len(st.fields))
    members = "".join("  %s m_%s;\n" % (storage_type(f), f.name) for f in st.fields)
    return (CLASS_HEAD.format(**names) + "".join(declarations(f) for f in st.fields) +
            CLASS_TAIL.format(members=members, **names))


def class_source(model, st):
    names = dict(pkg=model.package, t=st.name)
    labels = "".join('constexpr const char* kLabel%d = "%s";\n' % (i, label(model, st, f))
                     for i, f in enumerate(st.fields))
    assign = "".join("  m_%s = other.m_%s;\n" % (f.name, f.name) for f in st.fields)
    reads = "".join("  m_%s.assignFromVariant(kLabel%d, &values[%d].value);\n" % (f.name, i, i)
                    for i, f in enumerate(st.fields))
    writes = "".join("  record = m_%s.assignToDataValue(record);\n" % f.name for f in st.fields)
    copies = "".join(("  m_%s.take(other.get%s());\n" if f.is_array else "  m_%s.set(other.get%s());\n")
                     % (f.name, f.accessor) for f in st.fields)
    inits = "".join("      m_%s(other.m_%s),\n" % (f.name, f.name) for f in st.fields)
    return (SOURCE_HEAD.format(labels=labels, assign=assign, inits=inits, **names) +
            "".join(definitions(st, f) for f in st.fields) +
            SOURCE_TAIL.format(reads=reads, writes=writes, copies=copies, **names) +
            data_entity_export("opcua", model.package, st.name, "::generated::opcua::%s::%s" % (model.package, st.name)))


def generate(model):
    files = {}
    for st in model.structs:
        files["include/%s/opcua/%s.h" % (model.package, st.name)] = class_header(model, st)
        files["src/opcua/%s.cpp" % st.name] = class_source(model, st)
    return files
