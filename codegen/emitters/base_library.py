"""The interface base library: type-name traits and, when the interface has services, its description."""
from emitters.cpp_types import trait_rows


def traits_source(model):
    pkg = model.package
    out = ["// Generated from the %s interface description; do not edit.\n" % pkg,
           "#include \"%s/%s.h\"\n\n" % (pkg, pkg),
           "namespace {\nconst char kLibraryName[] = \"%s\";\n}\n\n" % pkg,
           "namespace orv {\nnamespace dax {\n\n"]
    for t, b in trait_rows(model):
        out.append("template <>\nconst char* DaxTypeTraits<%s::%s, %s>::libraryName = kLibraryName;\n" % (pkg, t, b))
        out.append("template <>\nconst char* DaxTypeTraits<%s::%s, %s>::name = \"%s_%s\";\n\n" % (pkg, t, b, pkg, t))
    out.append("}  // namespace dax\n}  // namespace orv\n")
    return "".join(out)


def description_source(model):
    pkg = model.package
    delimiter = "IFDOC"
    assert ")%s\"" % delimiter not in model.text
    out = ["// Generated from the %s interface description; do not edit.\n" % pkg,
           "#include <string>\n\n#include \"%s/%s.h\"\n\n" % (pkg, pkg),
           "namespace {\n// The description document, character for character.\n",
           "const char kDescription[] = R\"%s(%s)%s\";\n}  // namespace\n\n" % (delimiter, model.text, delimiter),
           "namespace %s {\n" % pkg]
    for s in model.services:
        for name in (s.name, "Async" + s.name):
            out.append("\nstd::string %s::serviceDescription() {\n"
                       "  return std::string(kDescription, sizeof(kDescription) - 1);\n}\n" % name)
    out.append("\n}  // namespace %s\n" % pkg)
    return "".join(out)


def generate(model):
    files = {"src/%s_traits.cpp" % model.package: traits_source(model)}
    if model.services:
        files["src/%s_description.cpp" % model.package] = description_source(model)
    return files
