"""The DDS topic types of an interface: per topic type a plain sample class in namespace
generated::dds_::<package> (one member per field, in declaration order, arrays as fixed
std::array, a [3,6] array as 18 elements) and its Fast DDS type support <Type>PubSubType over
the CDR codec of dax/icd/dds/Cdr.h."""

# Bytes of one element of each interface type in CDR.
CDR_SIZE = {"boolean": 1, "uint8_t": 1, "uint16_t": 2, "int32_t": 4, "uint32_t": 4, "uint64_t": 8,
            "float": 4, "double": 8}

HEADER = "// Generated from the {pkg} interface description; do not edit.\n#pragma once\n\n"


def member_type(f):
    if f.is_array:
        return "std::array<%s, %d>" % (f.cpp_element, f.count)
    return f.cpp_element


def max_serialized_size(st):
    """Room for a length header, members aligned to their element size capped at 8, raised
    to a multiple of 4, plus the encapsulation header: a bound for both encodings."""
    offset = 4
    for f in st.fields:
        size = CDR_SIZE[f.type]
        align = min(size, 8)
        offset = (offset + align - 1) // align * align + size * f.count
    offset = (offset + 3) // 4 * 4
    return offset + 4


def accessors(f):
    t = member_type(f)
    if f.is_array:
        return ("  const {t}& {n}() const {{ return m_{n}; }}\n"
                "  {t}& {n}() {{ return m_{n}; }}\n"
                "  void {n}(const {t}& value) {{ m_{n} = value; }}\n"
                "  void {n}({t}&& value) {{ m_{n} = std::move(value); }}\n").format(t=t, n=f.name)
    return ("  {t} {n}() const {{ return m_{n}; }}\n"
            "  {t}& {n}() {{ return m_{n}; }}\n"
            "  void {n}({t} value) {{ m_{n} = value; }}\n").format(t=t, n=f.name)


def sample_header(model, st):
    pkg, t = model.package, st.name
    out = [HEADER.format(pkg=pkg), "#include <array>\n#include <cstdint>\n#include <utility>\n\n",
           "namespace generated::dds_::%s {\n\n" % pkg,
           "// The DDS sample of %s: all members zero when default-constructed.\n" % t,
           "class %s {\n public:\n" % t,
           "  static constexpr const char* TYPE_NAME = \"generated::dds_::%s::%s\";\n" % (pkg, t),
           "  // Header included; a bound for XCDR1 and XCDR2 alike.\n",
           "  static constexpr uint32_t MAX_SERIALIZED_SIZE = %d;\n" % max_serialized_size(st),
           "  static constexpr uint32_t MEMBER_COUNT = %d;\n" % len(st.fields)]
    for f in st.fields:
        out.append("\n" + accessors(f))
    compare = "\n           && ".join("m_%s == other.m_%s" % (f.name, f.name) for f in st.fields)
    out.append("\n  bool operator==(const %s& other) const {\n    return %s;\n  }\n" % (t, compare))
    out.append("  bool operator!=(const %s& other) const { return !(*this == other); }\n" % t)
    calls = "".join("\n    f(m_%s);" % f.name for f in st.fields)
    out.append("\n  // f(member) for each member in declaration order (member id 0, 1, ...).\n")
    out.append("  template <class F>\n  void forEachMember(F&& f) {%s\n  }\n" % calls)
    out.append("  template <class F>\n  void forEachMember(F&& f) const {%s\n  }\n" % calls)
    out.append("\n private:\n")
    out += ["  %s m_%s{};\n" % (member_type(f), f.name) for f in st.fields]
    out.append("};\n\n}  // namespace generated::dds_::%s\n" % pkg)
    return "".join(out)


def type_support_header(model, st):
    pkg, t = model.package, st.name
    return (HEADER.format(pkg=pkg) +
            "#include \"dax/icd/dds/CdrTypeSupport.h\"\n#include \"generated/dds_/%s/%s.h\"\n\n" % (pkg, t) +
            "namespace generated::dds_::%s {\n\n" % pkg +
            "// Registered as \"generated::dds_::%s::%s\"; keyless, bounded, never plain.\n" % (pkg, t) +
            "class %sPubSubType : public orv::dax::icd::dds::CdrTypeSupport<%s> {};\n\n" % (t, t) +
            "}  // namespace generated::dds_::%s\n" % pkg)


def generate(model):
    files = {}
    for st in model.structs:
        base = "include/generated/dds_/%s/%s" % (model.package, st.name)
        files[base + ".h"] = sample_header(model, st)
        files[base + "PubSubTypes.h"] = type_support_header(model, st)
    return files
