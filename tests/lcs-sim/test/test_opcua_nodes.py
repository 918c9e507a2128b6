"""The node-list emitter on the real interface description and on small hand-made models."""
import json
import os

import pytest

import ifmodel
from emitters import opcua_nodes

DESCRIPTION = os.environ["BRIXLCSIF_DESCRIPTION"]


@pytest.fixture(scope="module")
def document():
    files = opcua_nodes.generate(ifmodel.load(DESCRIPTION))
    assert list(files) == ["opcua/brixlcsif_nodes.json"]
    return json.loads(files["opcua/brixlcsif_nodes.json"])


@pytest.mark.parametrize("field, node_id", [
    ("implementations_fb_main_ps_sttlm_lrmirrorpos", "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos"),
    ("implementations_fb_main_sa_sttlm_nActuatorState_14_bMoving",
     "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorState_14_bMoving"),
    ("implementations_fb_main_cell_sttlm_stdegradedmode_bps_degradedmodeenable",
     "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.stdegradedmode_bps_degradedmodeenable"),
])
def test_field_names_map_to_controller_variables(field, node_id):
    assert opcua_nodes.field_node_id(field) == node_id


@pytest.mark.parametrize("field", ["lrmirrorpos", "implementations_fb_main_ps_lrmirrorpos",
                                   "implementations_fb_main_PS_sttlm_x", "implementations_fb_main_ps_sttlm_"])
def test_other_field_names_are_refused(field):
    with pytest.raises(ValueError, match="^field %s does not name a controller variable$" % field):
        opcua_nodes.field_node_id(field)


def test_counts_and_order(document):
    assert [(t["name"], len(t["fields"])) for t in document["topics"]] == [
        ("PsMeasurements", 30), ("SaMeasurements_slow", 6), ("SaMeasurements_medium", 5), ("SaMeasurements_fast", 119)]
    for t in document["topics"]:
        assert [f["index"] for f in t["fields"]] == list(range(len(t["fields"])))
    assert len(document["variables"]) == 162
    assert [v["nodeId"] for v in document["variables"][-3:]] == document["dataAccess"]
    assert [len(s["commands"]) for s in document["services"]] == [6, 6]
    assert sum(len(o["methods"]) for o in document["objects"]) == 10


def test_types_of_variables_and_arguments(document):
    variables = {v["nodeId"]: v for v in document["variables"]}
    assert variables["IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos"] == {
        "nodeId": "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos", "dataType": "Double", "array": True, "length": 18}
    assert variables["IMPLEMENTATIONS.fb_MAIN_PS.stTLM.ltappliedpositiontimestamp"]["dataType"] == "UInt64"
    assert variables["IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force"] == {
        "nodeId": "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force", "dataType": "Double", "array": True, "length": 15}
    methods = {m["nodeId"]: m for o in document["objects"] for m in o["methods"]}
    signature = {name: [(a["dataType"], a["array"]) for a in methods[name]["inputs"]] for name in methods}
    assert signature["IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode"] == [("Boolean", False), ("Int32", False)]
    assert signature["IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop"] == [("Byte", False)]
    assert signature["IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_LegPositionSetpoint"] == [("Double", True)]
    assert all(m["outputs"] == [{"name": "result", "dataType": "Boolean", "array": False}] for m in methods.values())


def model(structs=(), services=(), package="brixlcsif"):
    return ifmodel.Interface(package=package, structs=list(structs), services=list(services))


def test_services_must_agree_on_a_shared_method():
    stop_ps = ifmodel.Method("RPC_Stop", [ifmodel.Argument("value", "uint8_t")])
    stop_sa = ifmodel.Method("RPC_Stop", [ifmodel.Argument("value", "boolean")])
    bad = model(services=[ifmodel.Service("PsCmds", [stop_ps]), ifmodel.Service("SaCmds", [stop_sa])])
    with pytest.raises(ValueError, match="^services disagree on the signature of "
                                         "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop$"):
        opcua_nodes.document(bad)


def test_topics_must_agree_on_a_shared_variable():
    name = "implementations_fb_main_cell_sttlm_econtrolstate"
    bad = model(structs=[ifmodel.Struct("A", [ifmodel.Field(name, "int32_t")]),
                         ifmodel.Struct("B", [ifmodel.Field(name, "uint32_t")])])
    with pytest.raises(ValueError, match="^topics disagree on the type of IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate$"):
        opcua_nodes.document(bad)


def test_an_interface_without_known_objects_is_refused():
    with pytest.raises(ValueError, match="^no controller objects known for interface toskstubif$"):
        opcua_nodes.document(model(package="toskstubif"))
