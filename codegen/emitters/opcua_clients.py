"""The OPC UA command clients of an interface's services and their exported factories.

Per service S: generated::opcua::<package>::SAsyncImpl (one OPC UA Call per command, the
method chosen by the command's index in the interface), SSyncImpl (the same Call through its
asyncClient, waited for up to the reply time), the method count
generated::orv::opcua::RrInterfaceTraits and the factories generated_opcua_Client_<pkg>_S{Sync,Async}.
"""
from emitters.pubsub_exports import INCLUDE, client_export, entity_params
from ifmodel import CPP_SCALAR

HEADER = "// Generated from the {pkg} interface description; do not edit.\n"

FACTORY_ARGS = entity_params("opcua", "RrQoSList")


def arg_decl(model, a):
    if a.type == "nonBasic":
        return "::%s::%s %s" % (model.package, a.enum, a.name)
    if a.is_array:
        return "const ::orv::dax::shared_vector<const %s>& %s" % (CPP_SCALAR[a.type], a.name)
    return "%s %s" % (CPP_SCALAR[a.type], a.name)


def call(model, svc, m, index, target):
    """Statements of one command: its arguments as OPC UA input arguments, then the Call on `target`."""
    out, args = [], []
    for a in m.arguments:
        if a.type == "nonBasic":
            # Enumerations travel as their ordinal.
            out.append("    const std::int32_t %s_value = static_cast<std::int32_t>(%s);\n" % (a.name, a.name))
            args.append("::orv::dax::rr::opcua::scalarArgument(%s_value)" % a.name)
        elif a.is_array:
            # Holds the elements while the call is handed over.
            out.append("    const ::orv::dax::shared_vector<const %s> held_%s(%s);\n"
                       % (CPP_SCALAR[a.type], a.name, a.name))
            args.append("::orv::dax::rr::opcua::arrayArgument(held_%s)" % a.name)
        else:
            args.append("::orv::dax::rr::opcua::scalarArgument(%s)" % a.name)
    out.append("    UA_Variant arguments[] = {%s};\n" % ", ".join(args))
    label = "%s::%s (return value)" % (svc.name, m.name)
    out.append("    return %scallMethodAsync<bool>(%d, arguments,\n"
               "        ::orv::dax::rr::opcua::resultConverter<bool>(\"%s\"))" % (target, index, label))
    return "".join(out)


def async_command(model, svc, index, m):
    args = ", ".join(arg_decl(model, a) for a in m.arguments)
    return ("  boost::future<bool> %s(%s) override {\n" % (m.name, args) +
            call(model, svc, m, index, "this->template ") + ";\n  }\n")


def sync_command(model, svc, index, m):
    args = ", ".join(arg_decl(model, a) for a in m.arguments)
    body = call(model, svc, m, index, "asyncClient.template ")
    body = body.replace("    return asyncClient", "    return unpackAsync(asyncClient")
    return "  bool %s(%s) override {\n" % (m.name, args) + body + ");\n  }\n"


def client_header(model, svc):
    pkg, s = model.package, svc.name
    entity = "::orv::dax::rr::OpcUaClientRrEntity<::%s::%sAsync>" % (pkg, s)
    out = [HEADER.format(pkg=pkg), "#pragma once\n\n",
           "#include <cstddef>\n#include <cstdint>\n#include <functional>\n#include <memory>\n\n",
           "#include \"%s/%s.h\"\n" % (pkg, pkg),
           "#include \"dax/rr/opcua/OpcUaArguments.h\"\n",
           "#include \"dax/rr/opcua/OpcUaClientRrEntity.h\"\n\n",
           "namespace generated::orv::opcua {\n\n",
           "template <>\nstruct RrInterfaceTraits<::%s::%sAsync> {\n" % (pkg, s),
           "  static std::size_t methodCount();\n};\n\n",
           "}  // namespace generated::orv::opcua\n\n",
           "namespace generated::opcua::%s {\n\n" % pkg,
           "class %sAsyncImpl : public virtual ::%s::%sAsync, public virtual %s {\n" % (s, pkg, s, entity),
           " public:\n",
           "  %sAsyncImpl(%s)\n" % (s, FACTORY_ARGS),
           "      : %s(uri, qos, properties, dax) {}\n" % entity,
           "  ~%sAsyncImpl() override = default;\n\n" % s]
    out += [async_command(model, svc, i, m) for i, m in enumerate(svc.methods)]
    out += ["};\n\n",
            "class %sSyncImpl : public virtual ::%s::%sSync, public virtual ::orv::dax::rr::OpcUaSyncClientBase {\n"
            % (s, pkg, s),
            " public:\n",
            "  %sSyncImpl(%s)\n" % (s, FACTORY_ARGS),
            "      : ::orv::dax::rr::OpcUaSyncClientBase(qos, dax), asyncClient(uri, qos, properties, dax) {}\n",
            "  ~%sSyncImpl() override = default;\n\n" % s]
    out += [sync_command(model, svc, i, m) for i, m in enumerate(svc.methods)]
    out += ["\n  ::orv::dax::future<void> asyncConnect() override { return asyncClient.asyncConnect(); }\n",
            "  ::orv::dax::rr::ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) "
            "override {\n    return asyncClient.registerConnectionListener(std::move(listener));\n  }\n\n",
            " private:\n",
            "  %sAsyncImpl asyncClient;\n};\n\n" % s,
            "}  // namespace generated::opcua::%s\n" % pkg]
    return "".join(out)


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(pkg=pkg)]
    out += ["#include \"%s/opcua/%sClient.h\"\n" % (pkg, s.name) for s in model.services]
    out.append(INCLUDE + "\n")
    for svc in model.services:
        out.append("std::size_t generated::orv::opcua::RrInterfaceTraits<::%s::%sAsync>::methodCount() "
                   "{ return %d; }\n\n" % (pkg, svc.name, len(svc.methods)))
    for svc in model.services:
        for kind in ("Sync", "Async"):
            out.append(client_export("opcua", pkg, svc.name + kind,
                                     "::generated::opcua::%s::%s%sImpl" % (pkg, svc.name, kind)) + "\n")
    return "".join(out)


def generate(model):
    pkg = model.package
    files = {"src/opcua/%s_clients.cpp" % pkg: factories_source(model)}
    for svc in model.services:
        files["include/%s/opcua/%sClient.h" % (pkg, svc.name)] = client_header(model, svc)
    return files
