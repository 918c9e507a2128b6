"""The ZPB server adapters of an interface's services and their exported registration functions.

Per service S: <pkg>::zpb::AsyncSImpl (checks a request, calls the asynchronous implementation,
answers from the continuation of its future), <pkg>::AsyncSImplWrapper (a synchronous
implementation in the asynchronous form), and generated_zpb_Server_registerService_<pkg>_{AsyncS,S}.
"""
from ifmodel import CPP_SCALAR
from emitters.pubsub_exports import INCLUDE, export, symbol
from emitters.zpb_rr_model import (arg_list, arg_names, cpp_string, field, msg, out_msg, proto_header, proto_ns,
                                   type_hash)

HEADER = "// Generated from the {package} interface description; do not edit.\n"


def convert_arguments(model, svc, m):
    """Statements that check the request's <S>_<M>_In `in` and declare the arguments as locals."""
    out = []
    for a in m.arguments:
        f = field(a.name)
        if a.type == "nonBasic":
            out.append("        const auto %s = static_cast<%s::%s>(in.%s());\n" % (a.name, model.package, a.enum, f))
        elif a.is_array:
            out.append("        const auto %s = orv::dax::rr::zpb::viewOf(in.%s(), request);\n" % (a.name, f))
        elif a.type == "uint8_t":
            # An actuator command must not run with a value other than the one sent.
            out.append("        if (in.%s() > 0xFFU) {\n"
                       "          sendFailure(route, orv::dax::zpb::rr::INVALID_REQUEST, %s);\n"
                       "          return;\n"
                       "        }\n" % (f, cpp_string("Invalid Request: argument %s out of range" % a.name)))
            out.append("        const auto %s = static_cast<uint8_t>(in.%s());\n" % (a.name, f))
        else:
            out.append("        const %s %s = in.%s();\n" % (CPP_SCALAR[a.type], a.name, f))
    return "".join(out)


def dispatch_case(model, svc, m):
    return "".join([
        "      case %d: {\n" % m.position,
        "        const auto& in = request->data().%s();\n" % field(m.name),
        convert_arguments(model, svc, m),
        "        serve(route, header, %s, %d, [&] { return m_impl->%s(%s); });\n" % (
            cpp_string("%s::%s" % (svc.name, m.name)), m.position, m.name, arg_names(m)),
        "        return;\n",
        "      }\n"])


def adapter_class(model, svc):
    pkg, s = model.package, svc.name
    req, rep = msg(model, svc, "Request"), msg(model, svc, "Reply")
    out = ["namespace zpb {\n\n",
           "class Async%sImpl\n" % s,
           "    : public orv::dax::rr::zpb::ZpbCommandAdapter<Async%sImpl, %s, %s> {\n" % (s, req, rep),
           " public:\n",
           "  using Base = orv::dax::rr::zpb::ZpbCommandAdapter<Async%sImpl, %s, %s>;\n\n" % (s, req, rep),
           "  Async%sImpl(orv::dax::rr::ZpbServer* server, std::shared_ptr<%s::Async%s> impl, const std::string& name,\n"
           % (s, pkg, s),
           "      std::weak_ptr<orv::dax::Dax> dax)\n",
           "      : Base(server, name, std::move(dax), 0x%08XU, %s), m_impl(std::move(impl)) {}\n" % (
               type_hash(model, svc), cpp_string(s)),
           "  ~Async%sImpl() override = default;\n\n" % s,
           "  std::string serviceDescription() const override { return %s::Async%s::serviceDescription(); }\n\n" % (
               pkg, s),
           "  void dispatch(const std::shared_ptr<const %s>& request, const orv::dax::rr::zpb::ReplyRoute& route,\n"
           % req,
           "                const orv::dax::zpb::rr::ZpbHeader& header) {\n",
           "    switch (static_cast<int>(request->data().request_case())) {\n"]
    out += [dispatch_case(model, svc, m) for m in svc.methods]
    out += ["      default:\n        sendUnknownMethod(route);\n        return;\n    }\n  }\n\n",
            "  static void fillReturn(%s& result, int caseNumber, bool retval) {\n" % msg(model, svc, "Return"),
            "    switch (caseNumber) {\n"]
    for m in svc.methods:
        out.append("      case %d:\n        result.mutable_%s()->set_retval(retval);\n        break;\n" % (
            m.position, field(m.name)))
    out += ["      default:\n        break;\n    }\n  }\n\n",
            " private:\n",
            "  std::shared_ptr<%s::Async%s> m_impl;\n};\n\n" % (pkg, s),
            "}  // namespace zpb\n\n"]
    return "".join(out)


def wrapper_class(model, svc):
    pkg, s = model.package, svc.name
    out = ["// A synchronous implementation served in the asynchronous form: each result is a ready future.\n",
           "class Async%sImplWrapper : public virtual %s::Async%s {\n" % (s, pkg, s),
           " public:\n",
           "  explicit Async%sImplWrapper(std::shared_ptr<%s::%s> impl) : m_impl(std::move(impl)) {}\n" % (s, pkg, s),
           "  ~Async%sImplWrapper() override = default;\n\n" % s]
    for m in svc.methods:
        out.append("  boost::future<bool> %s(%s) override {\n"
                   "    return orv::dax::rr::zpb::readyResult([&] { return m_impl->%s(%s); });\n  }\n" % (
                       m.name, arg_list(model, m), m.name, arg_names(m)))
    out += ["\n private:\n", "  std::shared_ptr<%s::%s> m_impl;\n};\n\n" % (pkg, s)]
    return "".join(out)


def server_header(model, svc):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#pragma once\n\n",
           "#include <cstdint>\n#include <memory>\n#include <string>\n\n",
           "#include \"%s\"\n" % proto_header(model),
           "#include \"%s/%s.h\"\n" % (pkg, pkg),
           "#include \"dax/rr/zpb/ReadyResult.h\"\n#include \"dax/rr/zpb/ZpbCommandAdapter.h\"\n\n",
           "namespace %s {\n\n" % pkg,
           adapter_class(model, svc),
           wrapper_class(model, svc),
           "}  // namespace %s\n" % pkg]
    return "".join(out)


REGISTER_ARGS = ("orv::dax::rr::ZpbServer* server, std::shared_ptr<orv::dax::rr::RrEntity>& service, "
                 "const std::string& name, void* unused, std::shared_ptr<orv::dax::Dax>& dax")
ROLE = "Server_registerService"
CONTRACT = "::orv::dax::plugin::ServiceRegistration<::orv::dax::rr::ZpbServer>"


def registration_source(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#include <memory>\n#include <string>\n\n"]
    out += ["#include \"%s/zpb/%sServer.h\"\n" % (pkg, s.name) for s in model.services]
    out.append("#include \"dax/DaxException.h\"\n" + INCLUDE + "\n")
    for svc in model.services:
        s = svc.name
        async_symbol = symbol("zpb", ROLE, pkg, "Async" + s)
        out += [export("void", async_symbol, REGISTER_ARGS, "".join([
                    "  (void)unused;  // nothing travels in it\n",
                    "  auto impl = std::dynamic_pointer_cast<%s::Async%s>(service);\n" % (pkg, s),
                    "  if (!impl) {\n",
                    "    orv::dax::throw_exception(orv::dax::DaxException(%s));\n" % cpp_string(
                        "Invalid service implementation. Should be: ::%s::Async%s" % (pkg, s)),
                    "  }\n",
                    "  if (!server) orv::dax::throw_exception(orv::dax::DaxException(\"No ZPB server to register with\"));\n",
                    "  std::shared_ptr<orv::dax::rr::ZpbRrEntity> adapter =\n",
                    "      std::make_shared<%s::zpb::Async%sImpl>(server, std::move(impl), name, dax);\n" % (pkg, s),
                    "  server->registerService(name, adapter);\n"]), CONTRACT),
                "\n",
                export("void", symbol("zpb", ROLE, pkg, s), REGISTER_ARGS, "".join([
                    "  auto impl = std::dynamic_pointer_cast<%s::%s>(service);\n" % (pkg, s),
                    "  if (!impl) {\n",
                    "    orv::dax::throw_exception(orv::dax::DaxException(%s));\n" % cpp_string(
                        "Invalid service implementation. Should be: ::%s::%s" % (pkg, s)),
                    "  }\n",
                    "  std::shared_ptr<orv::dax::rr::RrEntity> wrapper = std::make_shared<%s::Async%sImplWrapper>(impl);\n"
                    % (pkg, s),
                    "  %s(server, wrapper, name, unused, dax);\n" % async_symbol]), CONTRACT),
                "\n"]
    return "".join(out)


def generate(model):
    pkg = model.package
    files = {}
    for svc in model.services:
        files["include/%s/zpb/%sServer.h" % (pkg, svc.name)] = server_header(model, svc)
    if model.services:
        files["src/zpb/%s_zpb_servers.cpp" % pkg] = registration_source(model)
    return files
