"""The DDS data entities of an interface: per topic type a class generated::ddsimpl::<package>::<Type>
over one DDS sample (owned or borrowed), scalar fields read and written through pointers into
the sample, array fields as NoCopyFixedSequence views, and the exported factory
generated_dds_DataEntity_<package>_<Type>."""
from emitters.dds_types import member_type
from emitters.pubsub_exports import data_entity_export
# The accessor overrides are those of every entity emitter.
from emitters.zpb_entities import declarations

HEAD = """\
// Generated from the {pkg} interface description; do not edit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dax/icd/dds/NoCopyFixedSequence.h"
#include "dax/icd/dds/OwnedSample.h"
#include "generated/dds_/{pkg}/{t}.h"
#include "{pkg}/{t}.h"

namespace generated::ddsimpl::{pkg} {{

// {t} over one DDS sample: owned (default construction, clone, a unique pointer with
// ddsSampleDeleter) or borrowed from a reader's loan (a plain pointer). Getters of array
// fields are views onto the sample: valid while it lives, showing later changes.
class {t} : public ::{pkg}::{t} {{
 public:
  using DdsType = ::generated::dds_::{pkg}::{t};
  using SamplePtr = orv::dax::icd::dds::SamplePtr<DdsType>;

  // Owns a new all-zero sample; raises std::runtime_error "failed to create a DDS sample".
  {t}();
  // Takes the pointer with its deleter; a null pointer gives a placeholder that may only be
  // destroyed or move-assigned.
  explicit {t}(SamplePtr sample);
  // Borrows the sample: destruction leaves it to its owner.
  explicit {t}(DdsType* sample);
  {t}(const {t}&) = delete;
  {t}& operator=(const {t}&) = delete;
  // Copies every member of `sample` into this entity's sample.
  {t}& operator=(const DdsType& sample);
  // Takes over the other's sample, deleter and views; the other holds no sample afterwards.
  {t}& operator=({t}&& other) noexcept;
  // Field by field from any implementation of the topic type.
  using ::{pkg}::{t}::operator=;
  ~{t}() override;

  DdsType* getDdsSample() const {{ return m_sample.get(); }}

  std::unique_ptr<::{pkg}::{t}> clone() const override;
  bool keyEquals(const ::{pkg}::{t}& other) const override;
  std::unique_ptr<::{pkg}::{t}> cloneKey() const override;
  bool hasKey() const override;
"""

TAIL = """
 private:
  void bind();

  SamplePtr m_sample;
{members}}};

}}  // namespace generated::ddsimpl::{pkg}
"""

SOURCE = """\
// Generated from the {pkg} interface description; do not edit.
#include "generated/ddsimpl/{pkg}/{t}.h"

#include <utility>

#include "dax/PluginContract.h"

namespace generated::ddsimpl::{pkg} {{

namespace dds = orv::dax::icd::dds;

{t}::{t}() : {t}(dds::makeOwnedSample<DdsType>()) {{}}

{t}::{t}(SamplePtr sample) : m_sample(std::move(sample)) {{ bind(); }}

{t}::{t}(DdsType* sample) : m_sample(sample, &dds::noOpDeleter<DdsType>) {{ bind(); }}

{t}::~{t}() = default;

void {t}::bind() {{
  if (!m_sample) return;{bind}
}}

{t}& {t}::operator=(const DdsType& sample) {{
  *m_sample = sample;
  return *this;
}}

{t}& {t}::operator=({t}&& other) noexcept {{
  if (this == &other) return *this;{move}
  m_sample = std::move(other.m_sample);  // the sample held before goes to its own deleter
  return *this;
}}

std::unique_ptr<::{pkg}::{t}> {t}::clone() const {{
  return std::make_unique<{t}>(dds::makeOwnedSample<DdsType>(m_sample.get()));
}}

// The topic types have no key fields.
bool {t}::keyEquals(const ::{pkg}::{t}&) const {{ return false; }}
std::unique_ptr<::{pkg}::{t}> {t}::cloneKey() const {{ return std::make_unique<{t}>(); }}
bool {t}::hasKey() const {{ return false; }}
{accessors}
}}  // namespace generated::ddsimpl::{pkg}

// Found by the middleware core by name; the caller owns the new, all-zero entity.
"""


def sequence_type(f):
    return "orv::dax::icd::dds::NoCopyFixedSequence<%s, %s, %d>" % (f.cpp_element, member_type(f), f.count)


def member(f):
    if f.is_array:
        return "  %s m_%s;\n" % (sequence_type(f), f.name)
    return "  %s* m_%s = nullptr;\n" % (f.cpp_element, f.name)


def bind(f):
    if f.is_array:
        return "\n  m_%s = %s(&m_sample->%s());" % (f.name, sequence_type(f), f.name)
    return "\n  m_%s = &m_sample->%s();" % (f.name, f.name)


def move(f):
    if f.is_array:
        return "\n  m_%s = std::move(other.m_%s);" % (f.name, f.name)
    return "\n  m_%s = std::exchange(other.m_%s, nullptr);" % (f.name, f.name)


def definitions(t, f):
    if f.is_array:
        return ("\n{v} {t}::get{X}() const {{ return m_{n}.get(); }}\n"
                "void {t}::set{X}(const {v}& value) {{ m_{n}.assign(value); }}\n"
                "// Copies like set{X}: value itself is left as it is.\n"
                "void {t}::swap{X}({v}& value) {{ m_{n}.assign(value); }}\n").format(
                    t=t, v=f.cpp_value, X=f.accessor, n=f.name)
    return ("\n{v} {t}::get{X}() const {{ return *m_{n}; }}\n"
            "void {t}::set{X}({v} value) {{ *m_{n} = value; }}\n").format(t=t, v=f.cpp_value, X=f.accessor, n=f.name)


def entity_header(model, st):
    names = dict(pkg=model.package, t=st.name)
    return (HEAD.format(**names) + "".join(declarations(f) for f in st.fields) +
            TAIL.format(members="".join(member(f) for f in st.fields), **names))


def entity_source(model, st):
    return SOURCE.format(pkg=model.package, t=st.name, bind="".join(bind(f) for f in st.fields),
                         move="".join(move(f) for f in st.fields),
                         accessors="".join(definitions(st.name, f) for f in st.fields)) + data_entity_export(
                             "dds", model.package, st.name, "::generated::ddsimpl::%s::%s" % (model.package, st.name))


def generate(model):
    files = {}
    for st in model.structs:
        files["include/generated/ddsimpl/%s/%s.h" % (model.package, st.name)] = entity_header(model, st)
        files["src/%sDdsEntity.cpp" % st.name] = entity_source(model, st)
    return files
