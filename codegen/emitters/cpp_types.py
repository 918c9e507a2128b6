"""The abstract topic types, enumerations, service interfaces and client classes of an interface."""

HEADER = "// Generated from the {package} interface description; do not edit.\n#pragma once\n\n"


def enum_header(model, enum):
    lines = [HEADER.format(package=model.package), "#include <cstdint>\n\n",
             "namespace %s {\n\n" % model.package,
             "enum class %s : int32_t {\n" % enum.name]
    lines += ["  %s = %d,\n" % (e, i) for i, e in enumerate(enum.enumerators)]
    lines += ["};\n\n", "}  // namespace %s\n" % model.package]
    return "".join(lines)


def struct_header(model, st):
    out = [HEADER.format(package=model.package),
           "#include <cstdint>\n\n#include \"dax/ps/DataEntity.h\"\n#include \"dax/utility/shared_vector\"\n\n",
           "namespace %s {\n\n" % model.package,
           "class %s : public orv::dax::ps::DataEntity<%s> {\n public:\n" % (st.name, st.name),
           "  ~%s() override = default;\n" % st.name]
    for f in st.fields:
        out.append("\n")
        if f.is_array:
            out.append("  virtual %s get%s() const = 0;\n" % (f.cpp_value, f.accessor))
            out.append("  virtual void set%s(const %s& value) = 0;\n" % (f.accessor, f.cpp_value))
            out.append("  virtual void swap%s(%s& value) = 0;\n" % (f.accessor, f.cpp_value))
        else:
            out.append("  virtual %s get%s() const = 0;\n" % (f.cpp_value, f.accessor))
            out.append("  virtual void set%s(%s value) = 0;\n" % (f.accessor, f.cpp_value))
    out.append("\n  // Field by field through the virtual accessors, so any two bindings mix.\n")
    out.append("  %s& operator=(const %s& other) {\n" % (st.name, st.name))
    out += ["    set%s(other.get%s());\n" % (f.accessor, f.accessor) for f in st.fields]
    out.append("    return *this;\n  }\n};\n\n}  // namespace %s\n" % model.package)
    return "".join(out)


def argument_decl(model, arg):
    if arg.type == "nonBasic":
        return "%s::%s %s" % (model.package, arg.enum, arg.name)
    from ifmodel import CPP_SCALAR
    if arg.is_array:
        return "const orv::dax::shared_vector<const %s>& %s" % (CPP_SCALAR[arg.type], arg.name)
    return "%s %s" % (CPP_SCALAR[arg.type], arg.name)


def service_header(model, svc):
    pkg = model.package
    includes = ["<string>", "\"dax/future.h\"", "\"dax/rr/ClientRrEntity.h\"", "\"dax/rr/RrEntity.h\"",
                "\"dax/utility/shared_vector\""]
    includes += ["\"%s/%s.h\"" % (pkg, e.name) for e in model.enums]
    out = [HEADER.format(package=pkg), "#include <cstdint>\n"]
    out += ["#include %s\n" % i for i in includes]
    out.append("\nnamespace %s {\n" % pkg)

    def interface(name, result, what):
        out.append("\n// %s\nclass %s : public virtual orv::dax::rr::RrEntity {\n public:\n" % (what, name))
        out.append("  ~%s() override = default;\n" % name)
        for m in svc.methods:
            args = ", ".join(argument_decl(model, a) for a in m.arguments)
            out.append("  virtual %s %s(%s) = 0;\n" % (result, m.name, args))
        out.append("  // The interface description document of the whole interface.\n")
        out.append("  static std::string serviceDescription();\n};\n")

    interface(svc.name, "bool", "Synchronous service: a command blocks and returns the outcome.")
    interface("Async" + svc.name, "boost::future<bool>", "Asynchronous service: a command returns a future at once.")
    for client, base in ((svc.name + "Sync", svc.name), (svc.name + "Async", "Async" + svc.name)):
        out.append("\nclass %s : public virtual %s, public virtual orv::dax::rr::ClientRrEntity {\n public:\n"
                   "  ~%s() override = default;\n};\n" % (client, base, client))
    out.append("\n}  // namespace %s\n" % pkg)
    return "".join(out)


def trait_rows(model):
    """(type, flag) of every type the middleware creates, in document order."""
    rows = []
    for item in model.order:
        if item in model.structs:
            rows.append((item.name, "true"))
        elif item in model.services:
            s = item.name
            rows += [(s, "true"), (s + "Sync", "true"), (s + "Async", "true"), ("Async" + s, "false")]
    return rows


def umbrella_header(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#include \"dax/DaxTypeTraits.h\"\n"]
    out += ["#include \"%s/%s.h\"\n" % (pkg, e.name) for e in model.enums]
    out += ["#include \"%s/%s.h\"\n" % (pkg, s.name) for s in model.structs]
    out += ["#include \"%s/%s.h\"\n" % (pkg, s.name) for s in model.services]
    out.append("\n// Defined by the interface's base library.\nnamespace orv {\nnamespace dax {\n")
    for t, b in trait_rows(model):
        for member in ("libraryName", "name"):
            out.append("template <>\nconst char* DaxTypeTraits<%s::%s, %s>::%s;\n" % (pkg, t, b, member))
    out.append("}  // namespace dax\n}  // namespace orv\n")
    return "".join(out)


def generate(model):
    pkg = model.package
    files = {}
    for e in model.enums:
        files["include/%s/%s.h" % (pkg, e.name)] = enum_header(model, e)
    for s in model.structs:
        files["include/%s/%s.h" % (pkg, s.name)] = struct_header(model, s)
    for s in model.services:
        files["include/%s/%s.h" % (pkg, s.name)] = service_header(model, s)
    files["include/%s/%s.h" % (pkg, pkg)] = umbrella_header(model)
    return files
