"""The ZPB publish/subscribe part of an interface's plug-in: the type hashes of its types and
the exported publisher, subscriber and most-recent-value subscriber factories of each topic."""
from emitters.pubsub_exports import INCLUDE, exports_block
from emitters.zpb_type_hashes import cpp_literal, type_hash

HEADER = "// Generated from the {package} interface description; do not edit.\n"
MAKERS = ("createZpbPublisher", "createZpbSubscriber", "createZpbMrvSubscriber")


def hashes_header(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#pragma once\n\n#include <cstdint>\n\n",
           "#include \"dax/ps/ZpbTypeHash.h\"\n"]
    types = [s.name for s in model.structs] + [s.name for s in model.services]
    out += ["#include \"%s/%s.h\"\n" % (pkg, t) for t in types]
    out.append("\nnamespace orv {\nnamespace dax {\nnamespace ps {\n\n")
    for t in types:
        out.append("template <>\nstruct ZpbTypeHash<%s::%s> {\n  static constexpr int32_t value = %s;\n};\n\n"
                   % (pkg, t, cpp_literal(type_hash(pkg, t))))
    out.append("}  // namespace ps\n}  // namespace dax\n}  // namespace orv\n")
    return "".join(out)


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(package=pkg),
           "#include <memory>\n#include <vector>\n\n",
           INCLUDE,
           "#include \"dax/ps/ZpbMrvSubscriber.h\"\n#include \"dax/ps/ZpbPublisher.h\"\n#include \"dax/ps/ZpbSubscriber.h\"\n",
           "#include \"%s/zpb/%sTypeHashes.h\"\n" % (pkg, pkg)]
    out += ["#include \"%s/zpb/%sImpl.h\"\n" % (pkg, s.name) for s in model.structs]
    out.append(exports_block(model, "zpb", MAKERS, lambda s: "::%s::zpb::%sImpl" % (pkg, s.name)))
    return "".join(out)


def generate(model):
    pkg = model.package
    return {
        "include/%s/zpb/%sTypeHashes.h" % (pkg, pkg): hashes_header(model),
        "src/%s_zpb_pubsub.cpp" % pkg: factories_source(model),
    }
