"""The controller's OPC UA address space as the interface sees it, as one JSON document.

Lists the objects with their command methods (argument and result types), the commands of each
service with the (object, method) node pair that serves them, the nodes of every topic in field
order, and the distinct variables behind them. The controller simulator builds its address space
from it; clients and tests look node ids up in it.
"""
import json
import re

# Interface type -> OPC UA built-in type name.
UA_TYPE = {
    "boolean": "Boolean",
    "uint8_t": "Byte",
    "uint16_t": "UInt16",
    "int32_t": "Int32",
    "uint32_t": "UInt32",
    "uint64_t": "UInt64",
    "float": "Float",
    "double": "Double",
}
# Enumerations travel as their ordinal.
ENUM_UA_TYPE = "Int32"

CELL_OBJECT = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation"
# Per package: the object that owns a service's methods, and the methods that live on the cell
# object whatever the service.
SERVICE_OBJECTS = {
    "brixlcsif": {
        "PsCmds": "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage",
        "SaCmds": "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness",
    },
}
CELL_METHODS = {"RPC_Stop", "RPC_SetDegradedMode"}

# Variables read by data access next to the topics; each holds the 15 actuator values.
DATA_ACCESS = {
    "brixlcsif": [
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force",
    ],
}
DATA_ACCESS_TYPE = {"dataType": "Double", "array": True, "length": 15}

# A topic field is named after the controller variable it carries, flattened and mostly lower
# case: "implementations_fb_main_sa_sttlm_<member>" is "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.<member>".
FIELD_NAME = re.compile(r"^implementations_fb_main_([a-z]+)_sttlm_(\w+)$")


def field_node_id(field_name):
    m = FIELD_NAME.match(field_name)
    if not m:
        raise ValueError("field %s does not name a controller variable" % field_name)
    return "IMPLEMENTATIONS.fb_MAIN_%s.stTLM.%s" % (m.group(1).upper(), m.group(2))


def argument(arg):
    if arg.type == "nonBasic":
        return {"name": arg.name, "dataType": ENUM_UA_TYPE, "array": False}
    return {"name": arg.name, "dataType": UA_TYPE[arg.type], "array": arg.is_array}


def method_entry(method):
    return {"name": method.name,
            "inputs": [argument(a) for a in method.arguments],
            "outputs": [{"name": "result", "dataType": UA_TYPE[method.return_type], "array": False}]}


def objects_and_services(model):
    owners = SERVICE_OBJECTS.get(model.package)
    if owners is None:
        raise ValueError("no controller objects known for interface %s" % model.package)
    objects = {}  # object id -> {method id -> entry}, in order of first use
    services = []
    for service in model.services:
        commands = []
        for index, method in enumerate(service.methods):
            object_id = CELL_OBJECT if method.name in CELL_METHODS else owners[service.name]
            method_id = object_id + "#" + method.name
            entry = dict({"nodeId": method_id}, **method_entry(method))
            known = objects.setdefault(object_id, {}).setdefault(method_id, entry)
            if known != entry:
                raise ValueError("services disagree on the signature of %s" % method_id)
            commands.append({"index": index, "name": method.name, "objectId": object_id, "methodId": method_id})
        services.append({"name": service.name, "commands": commands})
    return [{"nodeId": o, "methods": list(m.values())} for o, m in objects.items()], services


def variable(node_id, field):
    return {"nodeId": node_id, "dataType": UA_TYPE[field.type], "array": field.is_array,
            "length": field.count if field.is_array else 0}


def topics_and_variables(model):
    variables = {}
    topics = []
    for st in model.structs:
        fields = []
        for index, f in enumerate(st.fields):
            node_id = field_node_id(f.name)
            entry = variable(node_id, f)
            if variables.setdefault(node_id, entry) != entry:
                raise ValueError("topics disagree on the type of %s" % node_id)
            fields.append({"index": index, "name": f.name, "nodeId": node_id})
        topics.append({"name": st.name, "fields": fields})
    for node_id in DATA_ACCESS.get(model.package, []):
        if node_id in variables:
            raise ValueError("data-access node %s is also a topic field" % node_id)
        variables[node_id] = dict({"nodeId": node_id}, **DATA_ACCESS_TYPE)
    return topics, list(variables.values())


def document(model):
    objects, services = objects_and_services(model)
    topics, variables = topics_and_variables(model)
    return {"package": model.package,
            "objects": objects,
            "services": services,
            "topics": topics,
            "dataAccess": list(DATA_ACCESS.get(model.package, [])),
            "variables": variables}


def generate(model):
    text = json.dumps(document(model), indent=1) + "\n"
    return {"opcua/%s_nodes.json" % model.package: text}
