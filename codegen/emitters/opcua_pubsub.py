"""The exported OPC UA publisher, subscriber and most-recent-value subscriber factories of an
interface's topic types: generated_opcua_{Publisher,Subscriber,MrvSubscriber}_<package>_<Type>.
"""

HEADER = "// Generated from the {pkg} interface description; do not edit.\n"

FACTORY = """
DAX_EXPORT ::orv::dax::ps::{api}<::{pkg}::{t}>* generated_opcua_{role}_{pkg}_{t}(
    const ::orv::dax::Uri& uri, const std::vector<std::shared_ptr<::orv::dax::ps::qos::QoS>>& qos,
    const ::orv::dax::Dax::Properties& properties, const std::shared_ptr<::orv::dax::OpcUaDax>& dax) {{
  return ::orv::dax::ps::{make}<::{pkg}::{t}, ::generated::opcua::{pkg}::{t}>(uri, qos, properties, dax);
}}
"""

ROLES = (("Publisher", "Publisher", "createOpcUaPublisher"),
         ("Subscriber", "Subscriber", "createOpcUaSubscriber"),
         ("MrvSubscriber", "MrvSubscriber", "createOpcUaMrvSubscriber"))


def factories_source(model):
    pkg = model.package
    out = [HEADER.format(pkg=pkg), "#include <memory>\n#include <vector>\n\n",
           "#include \"dax/ps/OpcUaMrvSubscriber.h\"\n",
           "#include \"dax/ps/OpcUaPublisher.h\"\n",
           "#include \"dax/ps/OpcUaSubscriber.h\"\n"]
    out += ["#include \"%s/opcua/%s.h\"\n" % (pkg, st.name) for st in model.structs]
    out.append("\n#define DAX_EXPORT extern \"C\" __attribute__((visibility(\"default\")))\n")
    for st in model.structs:
        for role, api, make in ROLES:
            out.append(FACTORY.format(pkg=pkg, t=st.name, role=role, api=api, make=make))
    return "".join(out)


def generate(model):
    return {"src/opcua/%s_pubsub.cpp" % model.package: factories_source(model)}
