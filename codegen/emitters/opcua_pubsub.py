"""The exported OPC UA publisher, subscriber and most-recent-value subscriber factories of an
interface's topic types: generated_opcua_{Publisher,Subscriber,MrvSubscriber}_<package>_<Type>.
"""
from emitters.pubsub_exports import INCLUDE, exports_block

HEADER = "// Generated from the {pkg} interface description; do not edit.\n"

MAKERS = ("createOpcUaPublisher", "createOpcUaSubscriber", "createOpcUaMrvSubscriber")


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(pkg=pkg), "#include <memory>\n#include <vector>\n\n",
           "#include \"dax/ps/OpcUaMrvSubscriber.h\"\n",
           "#include \"dax/ps/OpcUaPublisher.h\"\n",
           "#include \"dax/ps/OpcUaSubscriber.h\"\n"]
    out += ["#include \"%s/opcua/%s.h\"\n" % (pkg, st.name) for st in model.structs]
    out.append(INCLUDE)
    out.append(exports_block(model, "opcua", MAKERS, lambda s: "::generated::opcua::%s::%s" % (pkg, s.name)))
    return "".join(out)


def generate(model):
    return {"src/opcua/%s_pubsub.cpp" % model.package: factories_source(model)}
