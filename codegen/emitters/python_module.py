"""The Python extension module of an interface: its entry point, one registration unit per
topic type or service (so they compile in parallel) and the header that makes the topic
vectors opaque. Only names and fields are generated; the binding code lives in the shared
templates under dax/include/dax/bindings/."""
from emitters import python_services

HEADER = "// Generated from the {package} interface description; do not edit.\n"

# The submodule that holds an interface's classes: not derivable from the package name, and
# the description document must stay as it is.
SUBMODULE = {"brixlcsif": "BRIXLcsif", "toskstubif": "Toskstubif"}


def capitalised(text):
    return text[:1].upper() + text[1:]


def module_name(model):
    return "Mod" + capitalised(model.package)


def units(model):
    """(registration function name, struct or service) in document order, enums not counted."""
    items = [x for x in model.order if x in model.structs or x in model.services]
    return [("bind_%s_%04d" % (capitalised(model.package), i + 1), x) for i, x in enumerate(items)]


def opaque_include(model):
    return "%s/python/Opaque.h" % model.package


def opaque_header(model):
    pkg = model.package
    out = [HEADER.format(package=pkg),
           "// Included first by every unit of the module: a vector of samples is a Python class of\n"
           "// its own, never converted to a list.\n#pragma once\n\n",
           "#include <pybind11/pybind11.h>\n\n#include <memory>\n#include <vector>\n\n"]
    out.append("#include \"%s/%s.h\"\n\n" % (pkg, pkg))
    out += ["PYBIND11_MAKE_OPAQUE(std::vector<std::shared_ptr<%s::%s>>)\n" % (pkg, s.name) for s in model.structs]
    return "".join(out)


def module_source(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#include \"%s\"\n\n" % opaque_include(model)]
    out += ["#include \"%s/%s.h\"\n" % (pkg, e.name) for e in model.enums]
    out.append("\n")
    out += ["void %s(pybind11::module_& m);\n" % name for name, _ in units(model)]
    out.append("\nPYBIND11_MODULE(%s, m) {\n" % module_name(model))
    out.append("  // Registers the middleware types that the classes below take and return.\n")
    out.append("  pybind11::object core = pybind11::module_::import(\"pydaxcpp\");\n")
    out.append("  pybind11::module_ sub = m.def_submodule(\"%s\", \"Submodule\");\n" % SUBMODULE[pkg])
    for e in model.enums:
        out.append("  pybind11::enum_<%s::%s>(sub, \"%s\")\n" % (pkg, e.name, e.name))
        out += ["      .value(\"%s\", %s::%s::%s)\n" % (v, pkg, e.name, v) for v in e.enumerators]
        out.append("      .export_values();\n")
    for name, item in units(model):
        if item in model.services:
            out.append("  {\n    pybind11::module_ service = sub.def_submodule(\"%s\", \"Submodule for %s\");\n"
                       "    %s(service);\n  }\n" % (item.name, item.name, name))
        else:
            out.append("  %s(sub);\n" % name)
    out.append("}\n")
    return "".join(out)


def shape_list(field):
    return "{%s}" % field.shape.strip("[]").replace(" ", "")


def struct_source(model, name, st):
    pkg = model.package
    t = "%s::%s" % (pkg, st.name)
    out = [HEADER.format(package=pkg), "#include \"%s\"\n\n" % opaque_include(model),
           "#include \"dax/bindings/topic/BindTopic.h\"\n\n",
           "void %s(pybind11::module_& m) {\n" % name,
           "  using T = %s;\n" % t,
           "  orv::dax::bindings::topic::bindTopic<T>(m, \"%s\", \"%s\", [](auto& f) {\n" % (pkg, st.name)]
    for f in st.fields:
        a = f.accessor
        if f.is_array:
            out.append("    f.array(\"%s\", &T::get%s, &T::set%s, &T::swap%s, %s);\n"
                       % (f.name, a, a, a, shape_list(f)))
        else:
            out.append("    f.scalar(\"%s\", &T::get%s, &T::set%s);\n" % (f.name, a, a))
    out.append("  });\n}\n")
    return "".join(out)


def service_source(model, name, svc):
    """The service's unit comes from the request/reply emitter."""
    return python_services.translation_unit(model, svc, name, opaque_include(model))


def generate(model):
    files = {"include/%s" % opaque_include(model): opaque_header(model),
             "src/%s.cpp" % module_name(model): module_source(model)}
    for name, item in units(model):
        if item in model.services:
            files["src/%s.cpp" % name] = service_source(model, name, item)
        else:
            files["src/%s.cpp" % name] = struct_source(model, name, item)
    return files
