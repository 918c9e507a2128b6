"""The DDS publish/subscribe part of an interface's plug-in: the type-support trait of each
topic's DDS sample class and the exported publisher, subscriber and most-recent-value
subscriber factories of each topic."""

from emitters.pubsub_exports import INCLUDE, exports_block

HEADER = "// Generated from the {package} interface description; do not edit.\n"
MAKERS = ("createDdsPublisher", "createDdsSubscriber", "createDdsMrvSubscriber")


def entity_headers(pkg, name):
    """The headers of a topic's DDS data entity and type support, as their emitters write them."""
    return ["generated/ddsimpl/%s/%s.h" % (pkg, name), "generated/dds_/%s/%sPubSubTypes.h" % (pkg, name)]


def traits_header(model):
    pkg = model.package
    out = [HEADER.format(package=pkg), "#pragma once\n\n",
           "#include \"dax/ps/dds/DdsTypeSupportOf.h\"\n"]
    out += ["#include \"%s\"\n" % h for s in model.structs for h in entity_headers(pkg, s.name)]
    for s in model.structs:
        sample = "generated::dds_::%s::%s" % (pkg, s.name)
        out.append("\ntemplate <>\nstruct orv::dax::ps::dds::DdsTypeSupportOf<%s> {\n  using type = %sPubSubType;\n};\n"
                   % (sample, sample))
    return "".join(out)


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(package=pkg),
           "#include <memory>\n#include <vector>\n\n",
           "// The topic types first: their codec names what Fast DDS headers define as macros.\n",
           "#include \"%s/dds/%sTypeSupports.h\"\n" % (pkg, pkg),
           "#include \"dax/ps/DdsMrvSubscriber.h\"\n#include \"dax/ps/DdsPublisher.h\"\n#include \"dax/ps/DdsSubscriber.h\"\n",
           INCLUDE,
           # The DDS templates take the middleware object first.
           exports_block(model, "dds", MAKERS, lambda s: "::generated::ddsimpl::%s::%s" % (pkg, s.name),
                         "dax, uri, qos, properties")]
    return "".join(out)


def generate(model):
    pkg = model.package
    return {
        "include/%s/dds/%sTypeSupports.h" % (pkg, pkg): traits_header(model),
        "src/%s_dds_pubsub.cpp" % pkg: factories_source(model),
    }
