"""Test helpers for the request/reply bindings of an interface's services.

Per service S, header <pkg>/rrtest/<S>Kit.h with
- <S>Calls<Client, R>(): every command with fixed sample arguments, its case number and the
  text "RPC_X(arg, ...)" a service sees for it;
- Recording<S> and RecordingAsync<S>: implementations that hand each call's text to a
  function of the test, which decides the outcome;
- Echo<S>: an implementation that answers at once from the arguments alone, for benchmarks,
  soak runs and fuzzers that must not measure or exercise the test's own bookkeeping.
"""
from ifmodel import CPP_SCALAR
from emitters.zpb_rr_model import arg_decl, arg_list, cpp_string

HEADER = "// Generated from the {package} interface description; do not edit.\n"


def dimension(arg):
    n = 1
    for d in arg.shape.strip("[]").split(","):
        n *= int(d)
    return n


def sample_value(model, m, arg):
    """A C++ expression of the sample value of an argument, distinct per command."""
    if arg.type == "nonBasic":
        enum = next(e for e in model.enums if e.name == arg.enum)
        return "%s::%s::%s" % (model.package, enum.name, enum.enumerators[-1])
    if arg.is_array:
        elem = CPP_SCALAR[arg.type]
        values = ", ".join("%s" % (m.position + i / 8.0) for i in range(dimension(arg)))
        return "[] { orv::dax::shared_vector<%s> v(new %s[%d]{%s}, 0, %d); return orv::dax::freeze(v); }()" % (
            elem, elem, dimension(arg), values, dimension(arg))
    if arg.type == "boolean":
        return "true"
    if arg.type == "uint8_t":
        return "static_cast<uint8_t>(%d)" % (200 + m.position)
    return "static_cast<%s>(%d)" % (CPP_SCALAR[arg.type], m.position)


def format_statements(model, m):
    """Statements that append the call's text to `text` (an ostringstream)."""
    out = ["    text << %s;\n" % cpp_string(m.name + "(")]
    for i, a in enumerate(m.arguments):
        if i:
            out.append("    text << \", \";\n")
        if a.type == "nonBasic":
            out.append("    text << static_cast<int32_t>(%s);\n" % a.name)
        elif a.is_array:
            out.append("    text << '[';\n"
                       "    for (std::size_t i = 0; i < %s.size(); ++i) text << (i ? \",\" : \"\") << %s[i];\n"
                       "    text << ']';\n" % (a.name, a.name))
        elif a.type == "boolean":
            out.append("    text << (%s ? \"true\" : \"false\");\n" % a.name)
        else:
            out.append("    text << +%s;\n" % a.name)
    out.append("    text << ')';\n")
    return "".join(out)


def echo_method(model, m):
    """An Echo<S> override: a boolean first argument is the answer, an array first argument
    answers whether it has the interface's length, anything else answers true."""
    first = m.arguments[0] if m.arguments else None
    if first is not None and first.type == "boolean" and not first.is_array:
        body, used = first.name, first
    elif first is not None and first.is_array:
        body, used = "%s.size() == %d" % (first.name, dimension(first)), first
    else:
        body, used = "true", None
    params = ", ".join(arg_decl(model, a) if a is used else arg_decl(model, a)[:-len(a.name)] + "/*%s*/" % a.name
                       for a in m.arguments)
    return "  bool %s(%s) override { return %s; }\n" % (m.name, params, body)


def kit_header(model, svc):
    pkg, s = model.package, svc.name
    out = [HEADER.format(package=pkg), "#pragma once\n\n",
           "#include <cstdint>\n#include <functional>\n#include <memory>\n#include <sstream>\n#include <string>\n"
           "#include <vector>\n\n",
           "#include \"%s/%s.h\"\n\n" % (pkg, pkg),
           "namespace %s {\nnamespace rrtest {\n\n" % pkg,
           "// The text a service sees for each command called with its sample arguments.\n"]
    for m in svc.methods:
        args = ", ".join(a.name for a in m.arguments)
        out.append("inline std::string %s_%s_text(%s) {\n    std::ostringstream text;\n" % (s, m.name, arg_list(model, m)))
        out.append(format_statements(model, m))
        out.append("    return text.str();\n}\n\n")
    out += ["template <class Client, class R>\n",
            "struct %sCall {\n" % s,
            "  std::string name;\n  int caseNumber;\n  std::string text;\n",
            "  std::function<R(Client&)> invoke;\n};\n\n",
            "// Every command of %s with its sample arguments, in interface order.\n" % s,
            "template <class Client, class R>\n",
            "std::vector<%sCall<Client, R>> %sCalls() {\n" % (s, s),
            "  std::vector<%sCall<Client, R>> calls;\n" % s]
    for m in svc.methods:
        out.append("  {\n")
        for a in m.arguments:
            out.append("    const auto %s = %s;\n" % (a.name, sample_value(model, m, a)))
        names = ", ".join(a.name for a in m.arguments)
        out.append("    calls.push_back({%s, %d, %s_%s_text(%s),\n" % (cpp_string(m.name), m.position, s, m.name,
                                                                       names))
        out.append("                     [=](Client& c) -> R { return c.%s(%s); }});\n" % (m.name, names))
        out.append("  }\n")
    out.append("  return calls;\n}\n\n")
    for kind, base, result in (("Recording", s, "bool"), ("RecordingAsync", "Async" + s, "boost::future<bool>")):
        out += ["// Hands the text of every call to `outcome`, which gives the result or throws.\n",
                "class %s%s : public virtual %s::%s {\n" % (kind, s, pkg, base),
                " public:\n",
                "  using Outcome = std::function<%s(const std::string& call)>;\n" % result,
                "  explicit %s%s(Outcome outcome) : m_outcome(std::move(outcome)) {}\n" % (kind, s)]
        for m in svc.methods:
            names = ", ".join(a.name for a in m.arguments)
            out.append("  %s %s(%s) override { return m_outcome(%s_%s_text(%s)); }\n" % (
                result, m.name, arg_list(model, m), s, m.name, names))
        out += ["\n private:\n  Outcome m_outcome;\n};\n\n"]
    out += ["// Answers every command at once from its arguments: a boolean first argument is the answer,\n",
            "// an array first argument answers whether it has the interface's length, anything else true.\n",
            "// A test overrides the commands it wants to refuse.\n",
            "class Echo%s : public %s::%s {\n" % (s, pkg, s),
            " public:\n"]
    out += [echo_method(model, m) for m in svc.methods]
    out.append("};\n\n")
    out.append("}  // namespace rrtest\n}  // namespace %s\n" % pkg)
    return "".join(out)


def generate(model):
    return {"include/%s/rrtest/%sKit.h" % (model.package, s.name): kit_header(model, s) for s in model.services}
