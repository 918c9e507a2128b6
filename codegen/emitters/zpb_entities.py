"""The ZPB data entities of an interface: each topic type held in its protobuf message.

Per topic type a class <Type>Impl in namespace <package>::zpb and the exported factory
generated_zpb_DataEntity_<package>_<Type> that the middleware core finds by name.
"""

HEADER = "// Generated from the %s interface description; do not edit.\n"

# Element types whose array getters view the message's storage; the others are stored
# wider or as bytes and come back as owned copies.
VIEWED = {"double", "int32_t", "float", "uint32_t", "uint64_t"}
# Scalars stored wider than their value type, read back narrowed.
NARROWED = {"uint8_t", "uint16_t"}


def proto_accessor(f):
    return f.name.lower()


def class_header(model, st):
    pkg, t = model.package, st.name
    cls = t + "Impl"
    out = [HEADER % pkg, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <memory>\n#include <string>\n\n",
           "#include \"%s/%s.h\"\n#include \"dax/ps/ZpbDataEntity.h\"\n\n" % (pkg, t),
           "namespace generated {\nnamespace zpb {\nnamespace %s {\nclass %s;\n}\n}  // namespace zpb\n}  // namespace generated\n\n"
           % (pkg, t),
           "namespace %s {\nnamespace zpb {\n\n" % pkg,
           "// A %s sample held in its protobuf message, which lives as long as the entity.\n" % t,
           "// Array views returned by the getters are valid while their field is unchanged.\n",
           "class %s : public virtual %s, public virtual orv::dax::ps::ZpbDataEntity<%s> {\n public:\n" % (cls, t, t),
           "  %s();\n  ~%s() override;\n" % (cls, cls),
           "  // A copy would share the message: copy through clone, copy or the interface's assignment.\n",
           "  %s(const %s&) = delete;\n  %s& operator=(const %s&) = delete;\n" % (cls, cls, cls, cls),
           "  using %s::operator=;\n\n" % t,
           "  std::unique_ptr<%s> clone() const override;\n" % t,
           "  bool keyEquals(const %s& other) const override;\n" % t,
           "  std::unique_ptr<%s> cloneKey() const override;\n" % t,
           "  bool hasKey() const override;\n"]
    for f in st.fields:
        out.append("\n  %s get%s() const override;\n" % (f.cpp_value, f.accessor))
        if f.is_array:
            out.append("  void set%s(const %s& value) override;\n" % (f.accessor, f.cpp_value))
            out.append("  void swap%s(%s& value) override;\n" % (f.accessor, f.cpp_value))
        else:
            out.append("  void set%s(%s value) override;\n" % (f.accessor, f.cpp_value))
    out += ["\n  bool toByteArray(zmq::message_t& bytes) const override;\n",
            "  bool toByteArray(std::string& bytes) const override;\n",
            "  bool fromByteArray(const std::string& bytes) override;\n",
            "  bool fromByteArray(const void* data, std::size_t size) override;\n",
            "  void copy(const %s& other) override;\n\n" % t,
            " private:\n  std::shared_ptr<::generated::zpb::%s::%s> m_message;\n};\n\n" % (pkg, t),
            "}  // namespace zpb\n}  // namespace %s\n" % pkg]
    return "".join(out)


def accessors(cls, f):
    get, msg = proto_accessor(f), "m_message->"
    if not f.is_array:
        value = "%s%s()" % (msg, get)
        if f.type in NARROWED:
            value = "static_cast<%s>(%s)" % (f.cpp_element, value)
        return ("%s %s::get%s() const { return %s; }\n" % (f.cpp_value, cls, f.accessor, value) +
                "void %s::set%s(%s value) { %sset_%s(value); }\n" % (cls, f.accessor, f.cpp_value, msg, get))
    if f.type in VIEWED:
        value = "fields::view(%s%s())" % (msg, get)
    else:
        value = "fields::copyAs<%s>(%s%s())" % (f.cpp_element, msg, get)
    return ("%s %s::get%s() const {\n  return %s;\n}\n" % (f.cpp_value, cls, f.accessor, value) +
            "void %s::set%s(const %s& value) {\n  fields::assign(*%smutable_%s(), value);\n}\n"
            % (cls, f.accessor, f.cpp_value, msg, get) +
            "void %s::swap%s(%s& value) { set%s(value); }\n" % (cls, f.accessor, f.cpp_value, f.accessor))


def class_source(model, st):
    pkg, t = model.package, st.name
    cls = t + "Impl"
    out = [HEADER % pkg, "#include \"%s/zpb/%s.h\"\n\n" % (pkg, cls),
           "#include \"%s.pb.h\"\n#include \"dax/ps/ZpbMessageFields.h\"\n\n" % (pkg[:1].upper() + pkg[1:]),
           "namespace %s {\nnamespace zpb {\n\nnamespace fields = orv::dax::ps::zpbfields;\n\n" % pkg,
           "%s::%s() : m_message(std::make_shared<::generated::zpb::%s::%s>()) {}\n\n" % (cls, cls, pkg, t),
           "%s::~%s() = default;\n\n" % (cls, cls),
           "// Every field is stored, so every required value of the clone is present.\n",
           "std::unique_ptr<%s> %s::clone() const {\n" % (t, cls),
           "  auto result = std::make_unique<%s>();\n  result->copy(*this);\n  return result;\n}\n\n" % cls,
           "// The topic types have no key fields.\n",
           "bool %s::keyEquals(const %s&) const { return false; }\n" % (cls, t),
           "std::unique_ptr<%s> %s::cloneKey() const { return std::make_unique<%s>(); }\n" % (t, cls, cls),
           "bool %s::hasKey() const { return false; }\n" % cls]
    for f in st.fields:
        out.append("\n" + accessors(cls, f))
    out += ["\nbool %s::toByteArray(zmq::message_t& bytes) const { return fields::encode(*m_message, bytes); }\n" % cls,
            "bool %s::toByteArray(std::string& bytes) const { return fields::encode(*m_message, bytes); }\n" % cls,
            "bool %s::fromByteArray(const std::string& bytes) {\n"
            "  return fields::decode(*m_message, bytes.data(), bytes.size());\n}\n" % cls,
            "bool %s::fromByteArray(const void* data, std::size_t size) {\n"
            "  return fields::decode(*m_message, data, size);\n}\n\n" % cls,
            "// Field by field through other's getters and these setters, so other may be any implementation.\n",
            "void %s::copy(const %s& other) { %s::operator=(other); }\n\n" % (cls, t, t),
            "}  // namespace zpb\n}  // namespace %s\n\n" % pkg,
            "// Found by the middleware core by name; the caller owns the new, empty entity.\n",
            "extern \"C\" %s::%s* generated_zpb_DataEntity_%s_%s() { return new %s::zpb::%s(); }\n"
            % (pkg, t, pkg, t, pkg, cls)]
    return "".join(out)


def generate(model):
    files = {}
    for st in model.structs:
        files["include/%s/zpb/%sImpl.h" % (model.package, st.name)] = class_header(model, st)
        files["src/%sImpl.cpp" % st.name] = class_source(model, st)
    return files
