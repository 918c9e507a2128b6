"""Plain in-memory implementations of the topic types, and test helpers over any implementation."""


def struct_header(model, st):
    pkg, name = model.package, st.name
    cls = name + "Memory"
    out = ["// Generated from the %s interface description; do not edit.\n#pragma once\n\n" % pkg,
           "#include <algorithm>\n#include <memory>\n#include <string>\n\n",
           "#include \"%s/%s.h\"\n\n" % (pkg, name),
           "namespace %s {\nnamespace memory {\n\n" % pkg,
           "// Fields held as plain members; arrays share the storage they are given.\n",
           "class %s : public %s {\n public:\n" % (cls, name),
           "  %s() = default;\n" % cls,
           "  %s(const %s& other) : %s() { %s::operator=(other); }\n" % (cls, cls, name, name),
           "  %s& operator=(const %s& other) {\n    %s::operator=(other);\n    return *this;\n  }\n" % (cls, cls, name),
           "  using %s::operator=;\n\n" % name,
           "  std::unique_ptr<%s> clone() const override { return std::make_unique<%s>(*this); }\n" % (name, cls),
           "  bool keyEquals(const %s&) const override { return false; }\n" % name,
           "  std::unique_ptr<%s> cloneKey() const override { return std::make_unique<%s>(); }\n" % (name, cls),
           "  bool hasKey() const override { return false; }\n"]
    for f in st.fields:
        member = "m_" + f.name
        out.append("\n  %s get%s() const override { return %s; }\n" % (f.cpp_value, f.accessor, member))
        if f.is_array:
            out.append("  void set%s(const %s& value) override { %s = value; }\n" % (f.accessor, f.cpp_value, member))
            out.append("  void swap%s(%s& value) override { %s = value; }\n" % (f.accessor, f.cpp_value, member))
        else:
            out.append("  void set%s(%s value) override { %s = value; }\n" % (f.accessor, f.cpp_value, member))
    out.append("\n private:\n")
    for f in st.fields:
        out.append("  %s m_%s%s;\n" % (f.cpp_value, f.name, "" if f.is_array else "{}"))
    out.append("};\n\n")
    out.append(helpers(st))
    out.append("}  // namespace memory\n}  // namespace %s\n" % pkg)
    return "".join(out)


def value_expr(f, index):
    """A value that differs per field, element and seed, valid for the field's type."""
    base = "(seed + %d%s)" % (f.position * 1000, " + " + index if index else "")
    if f.type == "boolean":
        return "(%s %% 2 == 1)" % base
    return "static_cast<%s>(%s)" % (f.cpp_element, base)


def helpers(st):
    name = st.name
    out = ["// Gives every field a value that differs per field, element and seed.\n",
           "inline void fill(%s& e, int seed) {\n" % name]
    for f in st.fields:
        if f.is_array:
            out.append("  {\n    orv::dax::shared_vector<%s> v(%d);\n" % (f.cpp_element, f.count))
            out.append("    for (size_t i = 0; i < v.size(); ++i) v[i] = %s;\n" % value_expr(f, "static_cast<int>(i)"))
            out.append("    e.set%s(orv::dax::freeze(v));\n  }\n" % f.accessor)
        else:
            out.append("  e.set%s(%s);\n" % (f.accessor, value_expr(f, None)))
    out.append("}\n\n// The name of the first field whose values differ, or an empty string.\n")
    out.append("inline std::string firstDifference(const %s& a, const %s& b) {\n" % (name, name))
    for f in st.fields:
        if f.is_array:
            out.append("  {\n    auto x = a.get%s();\n    auto y = b.get%s();\n" % (f.accessor, f.accessor))
            out.append("    if (x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin())) return \"%s\";\n  }\n"
                       % f.name)
        else:
            out.append("  if (a.get%s() != b.get%s()) return \"%s\";\n" % (f.accessor, f.accessor, f.name))
    out.append("  return {};\n}\n\n")
    return "".join(out)


def types_header(model):
    """Every in-memory type of the interface, for code that handles them all alike."""
    pkg = model.package
    out = ["// Generated from the %s interface description; do not edit.\n#pragma once\n\n" % pkg,
           "#include <tuple>\n\n"]
    out += ["#include \"%s/memory/%sMemory.h\"\n" % (pkg, s.name) for s in model.structs]
    out.append("\nnamespace %s {\nnamespace memory {\n\n// In document order.\nusing Types = std::tuple<" % pkg)
    out.append(", ".join("%sMemory" % s.name for s in model.structs))
    out.append(">;\n\n}  // namespace memory\n}  // namespace %s\n" % pkg)
    return "".join(out)


def generate(model):
    files = {"include/%s/memory/%sMemory.h" % (model.package, s.name): struct_header(model, s)
             for s in model.structs}
    files["include/%s/memory/Types.h" % model.package] = types_header(model)
    return files
