"""The command clients and Python-implemented services of one service of an interface, as the
translation unit that registers them into the service's submodule (called by python_module).
Only names and arguments are generated; the binding code lives in
dax/include/dax/bindings/rr/."""
from emitters.cpp_types import argument_decl

HEADER = "// Generated from the {package} interface description; do not edit.\n"


def capitalised(text):
    return text[:1].upper() + text[1:]


def dimensions(arg):
    return [int(d) for d in arg.shape.strip("[]").split(",")]


def shape_method(m, arg):
    return "get%sArg%sShape" % (m.name, capitalised(arg.name))


def client_kinds(svc):
    """(client type, interface it calls, delegate, sync) of the two clients."""
    s = svc.name
    return [(s + "Sync", s, s + "SyncDelegate", True), (s + "Async", "Async" + s, s + "AsyncDelegate", False)]


def service_kinds(svc):
    """(submodule, interface, service class, trait flag, sync) of the two service forms."""
    s = svc.name
    return [(s + "SyncService", s, s + "Impl", "true", True),
            (s + "AsyncService", "Async" + s, "Async" + s + "Impl", "false", False)]


def command_class(model, svc, head, result, call, override=""):
    """A class that forwards each command: `call(name, argument names)` is what it returns."""
    out = [head]
    for m in svc.methods:
        args = ", ".join(argument_decl(model, a) for a in m.arguments)
        names = "".join(", " + a.name for a in m.arguments)
        out.append("  %s %s(%s)%s { return %s; }\n" % (result, m.name, args, override, call(m.name, names)))
    out.append("};\n\n")
    return "".join(out)


def delegate_class(model, svc, client, interface, delegate, sync):
    head = ("class %s : public orv::dax::bindings::rr::ClientDelegate<%s, %s> {\n public:\n"
            "  using ClientDelegate::ClientDelegate;\n" % (delegate, client, interface))
    result = "bool" if sync else "std::unique_ptr<orv::dax::bindings::FutureDelegate<bool, bool>>"
    call = "call" if sync else "callAsync"
    return command_class(model, svc, head, result, lambda name, names: "%s(&%s::%s%s)" % (call, interface, name, names))


def service_class(model, svc, interface, impl, sync):
    head = ("class %s : public virtual %s, private orv::dax::bindings::rr::PythonService {\n public:\n"
            "  using PythonService::PythonService;\n" % (impl, interface))
    result = "bool" if sync else "boost::future<bool>"
    call = "callSync" if sync else "callAsync"
    return command_class(model, svc, head, result, lambda name, names: "%s(\"%s\"%s)" % (call, name, names),
                         " override")


def client_registration(svc, client, delegate):
    doc = "Submodule for %s" % (svc.name.lower() + client[len(svc.name):])
    out = ["  {\n    pybind11::module_ sub = m.def_submodule(\"%s\", \"%s\");\n" % (client, doc),
           "    rr::bindStaticGetClient<%s, %s>(sub);\n" % (delegate, client),
           "    rr::bindClientClass<%s>(sub, \"%s\")" % (delegate, client)]
    for m in svc.methods:
        out.append("\n        .def(\"%s\", &%s::%s, \"%s\")" % (m.name, delegate, m.name, m.name))
        for a in m.arguments:
            if a.is_array:
                dims = ", ".join(str(d) for d in dimensions(a))
                out.append("\n        .def_static(\"%s\", &rr::shape<%s>, \"Return value dimensions\")" % (
                    shape_method(m, a), dims))
    out.append(";\n  }\n")
    return "".join(out)


def service_registration(svc, submodule, interface, impl, flag, sync):
    # The asynchronous form says "Sync" too: that is the module's own text.
    doc = "%s service implementation for %sSync" % ("Sync" if sync else "Async", svc.name.lower())
    return "  rr::bindRegisterService<%s, %s, %s>(m.def_submodule(\"%s\", \"%s\"));\n" % (
        impl, interface, flag, submodule, doc)


def translation_unit(iface, service, bind_name, opaque_include):
    """Text of the unit defining `void <bind_name>(pybind11::module_& m)`, m being the
    service's submodule: the client submodules, then the service submodules."""
    pkg = iface.package
    out = [HEADER.format(package=pkg), "#include \"%s\"\n\n" % opaque_include,
           "#include \"%s/%s.h\"\n" % (pkg, pkg),
           "#include \"dax/bindings/rr/Bind.h\"\n#include \"dax/bindings/rr/ClientDelegate.h\"\n"
           "#include \"dax/bindings/rr/PythonService.h\"\n\n",
           "namespace %s {\n\n" % pkg]
    for client, interface, delegate, sync in client_kinds(service):
        out.append(delegate_class(iface, service, client, interface, delegate, sync))
    for _, interface, impl, _, sync in service_kinds(service):
        out.append(service_class(iface, service, interface, impl, sync))
    out.append("}  // namespace %s\n\n" % pkg)
    out.append("void %s(pybind11::module_& m) {\n" % bind_name)
    out.append("  namespace rr = orv::dax::bindings::rr;\n  using namespace %s;\n" % pkg)
    for client, _, delegate, _ in client_kinds(service):
        out.append(client_registration(service, client, delegate))
    for submodule, interface, impl, flag, sync in service_kinds(service):
        out.append(service_registration(service, submodule, interface, impl, flag, sync))
    out.append("}\n")
    return "".join(out)
