"""The ZPB command clients of an interface's services and their exported factories.

Per service S: brixlcsif::zpb::SAsyncImpl<T> (one ZPB request per command, the reply turned
into the result on the client's loop thread), brixlcsif::zpb::SSyncImpl (sends through the
same engine and waits for the reply on the caller's thread up to the reply time), and the factories generated_zpb_Client_<pkg>_S{Sync,Async}.
"""
from emitters.pubsub_exports import INCLUDE, client_export, declaration, entity_params, symbol
from emitters.zpb_rr_model import (arg_list, arg_names, cpp_string, field, in_msg, msg, proto_header, proto_ns,
                                   type_hash)

HEADER = "// Generated from the {package} interface description; do not edit.\n"


def fill_arguments(model, svc, m):
    """Statements that check the arguments and set them on `in`, an <S>_<M>_In."""
    out = []
    for a in m.arguments:
        f = field(a.name)
        if a.type == "nonBasic":
            enum_proto = "%s::%s" % (proto_ns(model), a.enum)
            out.append("    if (!%s_IsValid(static_cast<int>(%s))) {\n"
                       "      throw std::invalid_argument(std::string(%s) + std::to_string(static_cast<int32_t>(%s)));\n"
                       "    }\n" % (enum_proto, a.name,
                                    cpp_string("%s: %s is not a %s value: " % (m.name, a.name, a.enum)), a.name))
    out.append("    auto in = std::make_unique<%s>();\n" % in_msg(model, svc, m))
    for a in m.arguments:
        f = field(a.name)
        if a.type == "nonBasic":
            out.append("    in->set_%s(static_cast<%s::%s>(%s));\n" % (f, proto_ns(model), a.enum, a.name))
        elif a.is_array:
            out.append("    in->mutable_%s()->Reserve(static_cast<int>(%s.size()));\n" % (f, a.name))
            out.append("    for (std::size_t i = 0; i < %s.size(); ++i) in->add_%s(%s[i]);\n" % (a.name, f, a.name))
        elif a.type == "uint8_t":
            out.append("    in->set_%s(static_cast<uint32_t>(%s));\n" % (f, a.name))
        else:
            out.append("    in->set_%s(%s);\n" % (f, a.name))
    return "".join(out)


def command_body(model, svc, m, send):
    """The body of a command: arguments checked and set, the request sent by `send`
    (a call taking request, span and the reply's reading), its result returned."""
    s = svc.name
    return "".join([
        fill_arguments(model, svc, m),
        "    %s request;\n" % msg(model, svc, "Request"),
        "    request.mutable_data()->set_allocated_%s(in.release());\n" % field(m.name),
        "    auto span = orv::dax::util::tracing::startSpan(\n"
        "        %s, %s, {{\"rpc.system\", \"grpc\"}, {\"rpc.service\", %s}, {\"rpc.method\", %s}}, false);\n"
        % (cpp_string(s), cpp_string(m.name), cpp_string(s), cpp_string(m.name)),
        "    return %srequest, span, [](const %s& reply) {\n" % (send, msg(model, svc, "Reply")),
        "      return reply.data().reply_case() == %d ? reply.data().%s().retval() : false;\n" % (m.position,
                                                                                              field(m.name)),
        "    });\n"])


def async_command(model, svc, m):
    return ("  boost::future<bool> %s(%s) override {\n" % (m.name, arg_list(model, m)) +
            command_body(model, svc, m, "orv::dax::rr::zpb::sendCommand(*this, ") + "  }\n")


def sync_command(model, svc, m):
    # The caller waits for the reply itself: no hop through the client's loop thread.
    return ("  bool %s(%s) override {\n" % (m.name, arg_list(model, m)) +
            command_body(model, svc, m, "orv::dax::rr::zpb::callCommand(m_async, m_replyTimeMs, ") + "  }\n")


def client_header(model, svc):
    pkg, s = model.package, svc.name
    req, rep = msg(model, svc, "Request"), msg(model, svc, "Reply")
    out = [HEADER.format(package=pkg), "#pragma once\n\n",
           "#include <cstdint>\n#include <memory>\n#include <stdexcept>\n#include <string>\n\n",
           "#include \"%s\"\n" % proto_header(model),
           "#include \"%s/%s.h\"\n" % (pkg, pkg),
           "#include \"dax/rr/zpb/ClientAsyncImpl.h\"\n#include \"dax/rr/zpb/CommandClient.h\"\n\n",
           "namespace orv {\nnamespace dax {\nnamespace rr {\nnamespace zpb {\n",
           "template <>\nstruct ZpbServiceTraits<%s::%sAsync> {\n" % (pkg, s),
           "  static constexpr uint32_t typeHash = 0x%08XU;\n" % type_hash(model, svc),
           "  static constexpr const char* name = %s;\n};\n" % cpp_string(s),
           "}  // namespace zpb\n}  // namespace rr\n}  // namespace dax\n}  // namespace orv\n\n",
           "namespace %s {\nnamespace zpb {\n\n" % pkg,
           "template <class T>\n",
           "class %sAsyncImpl : public virtual orv::dax::rr::ClientAsyncImpl<T, %s, %s>, public virtual T {\n"
           % (s, req, rep),
           " public:\n",
           "  using Base = orv::dax::rr::ClientAsyncImpl<T, %s, %s>;\n" % (req, rep),
           "  using Reply = %s;\n\n" % rep,
           "  %sAsyncImpl(const orv::dax::Uri& uri, const orv::dax::Dax::RrQoSList& qos,\n" % s,
           "      const orv::dax::Dax::Properties& properties, const std::shared_ptr<orv::dax::ZpbDax>& zpbDax)\n",
           "      : Base(uri, qos, properties, zpbDax) {}\n",
           "  explicit %sAsyncImpl(std::shared_ptr<typename Base::Engine> engine) : Base(std::move(engine)) {}\n" % s,
           "  ~%sAsyncImpl() override = default;\n\n" % s]
    out += [async_command(model, svc, m) for m in svc.methods]
    out.append("};\n\n")
    out += ["class %sSyncImpl : public virtual %s::%sSync {\n" % (s, pkg, s),
            " public:\n",
            "  %sSyncImpl(const orv::dax::Uri& uri, const orv::dax::Dax::RrQoSList& qos,\n" % s,
            "      const orv::dax::Dax::Properties& properties, const std::shared_ptr<orv::dax::ZpbDax>& zpbDax)\n",
            "      : m_async(uri, qos, properties, zpbDax), m_replyTimeMs(orv::dax::rr::zpb::replyTimeMs(qos)) {}\n",
            "  %sSyncImpl(std::shared_ptr<typename %sAsyncImpl<%s::%sAsync>::Engine> engine, int64_t replyTimeMs)\n"
            % (s, s, pkg, s),
            "      : m_async(std::move(engine)), m_replyTimeMs(replyTimeMs) {}\n",
            "  ~%sSyncImpl() override = default;\n\n" % s]
    out += [sync_command(model, svc, m) for m in svc.methods]
    out += ["\n  std::shared_ptr<orv::dax::Dax> getDax() const override { return m_async.getDax(); }\n",
            "  void close() override { m_async.close(); }\n",
            "  orv::dax::future<void> asyncConnect() override { return m_async.asyncConnect(); }\n",
            "  orv::dax::rr::ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) "
            "override {\n    return m_async.registerConnectionListener(std::move(listener));\n  }\n\n",
            " private:\n",
            "  %sAsyncImpl<%s::%sAsync> m_async;\n" % (s, pkg, s),
            "  const int64_t m_replyTimeMs;\n};\n\n",
            "}  // namespace zpb\n}  // namespace %s\n" % pkg]
    return "".join(out)


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(package=pkg)]
    out += ["#include \"%s/zpb/%sClient.h\"\n" % (pkg, s.name) for s in model.services]
    out.append(INCLUDE + "\n")
    for svc in model.services:
        s = svc.name
        for kind, impl in (("Sync", "::%s::zpb::%sSyncImpl" % (pkg, s)),
                           ("Async", "::%s::zpb::%sAsyncImpl<::%s::%sAsync>" % (pkg, s, pkg, s))):
            out.append(client_export("zpb", pkg, s + kind, impl) + "\n")
    return "".join(out)


def factory_declarations(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#pragma once\n\n#include <memory>\n\n",
           "#include \"%s/%s.h\"\n#include \"dax/rr/zpb/ZpbPlatform.h\"\n" % (pkg, pkg), INCLUDE + "\n"]
    for svc in model.services:
        for kind in ("Sync", "Async"):
            out.append(declaration("::%s::%s%s*" % (pkg, svc.name, kind),
                                   symbol("zpb", "Client", pkg, svc.name + kind), entity_params("zpb", "RrQoSList")))
    return "".join(out)


def generate(model):
    pkg = model.package
    files = {}
    for svc in model.services:
        files["include/%s/zpb/%sClient.h" % (pkg, svc.name)] = client_header(model, svc)
    if model.services:
        files["include/%s/zpb/ClientFactories.h" % pkg] = factory_declarations(model)
        files["src/zpb/%s_zpb_clients.cpp" % pkg] = factories_source(model)
    return files
