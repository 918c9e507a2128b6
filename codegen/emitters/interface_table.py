"""The interface description as plain data, for tests that check a binding against it."""


def row(owner, name, position, type_, shape, enum=None):
    return '    {"%s", "%s", %d, "%s", "%s", "%s"},\n' % (owner, name, position, type_, shape or "", enum or "")


def table_header(model):
    pkg = model.package
    out = ["// Generated from the %s interface description; do not edit.\n#pragma once\n\n" % pkg,
           "#include <vector>\n\nnamespace %s {\nnamespace table {\n\n" % pkg,
           "// A topic field or a method argument. shape is empty for a scalar, enumeration names\n",
           "// the enumeration of a \"nonBasic\" argument.\n",
           "struct Item {\n  const char* owner;  // topic type, or <service>_<method>\n",
           "  const char* name;\n  int position;  // from 1\n  const char* type;\n",
           "  const char* shape;\n  const char* enumeration;\n};\n\n",
           "// Enumerations, topic types and services in document order.\n",
           "struct Declaration {\n  const char* kind;  // \"enum\", \"topic\" or \"service\"\n",
           "  const char* name;\n};\n\n",
           "inline const std::vector<Declaration> kDeclarations = {\n"]
    for item in model.order:
        kind = "enum" if item in model.enums else "topic" if item in model.structs else "service"
        out.append('    {"%s", "%s"},\n' % (kind, item.name))
    out.append("};\n\n// An enumerator and its value.\nstruct Enumerator {\n  const char* enumeration;\n"
               "  const char* name;\n  int value;\n};\n\ninline const std::vector<Enumerator> kEnumerators = {\n")
    for e in model.enums:
        out += ['    {"%s", "%s", %d},\n' % (e.name, n, i) for i, n in enumerate(e.enumerators)]
    out.append("};\n\ninline const std::vector<Item> kTopicFields = {\n")
    for s in model.structs:
        out += [row(s.name, f.name, f.position, f.type, f.shape) for f in s.fields]
    out.append("};\n\n// <service>_<method> and its position in the service, in document order.\n")
    out.append("struct Method {\n  const char* service;\n  const char* name;\n  int position;\n};\n\n")
    out.append("inline const std::vector<Method> kMethods = {\n")
    for svc in model.services:
        out += ['    {"%s", "%s", %d},\n' % (svc.name, m.name, m.position) for m in svc.methods]
    out.append("};\n\ninline const std::vector<Item> kArguments = {\n")
    for svc in model.services:
        for m in svc.methods:
            out += [row("%s_%s" % (svc.name, m.name), a.name, i + 1, a.type, a.shape, a.enum)
                    for i, a in enumerate(m.arguments)]
    out.append("};\n\n}  // namespace table\n}  // namespace %s\n" % pkg)
    return "".join(out)


def generate(model):
    return {"include/%s/table/InterfaceTable.h" % model.package: table_header(model)}
