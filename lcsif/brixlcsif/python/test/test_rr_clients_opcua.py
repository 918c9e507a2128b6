"""Command clients against the LCS simulator over OPC UA: the shared simulator of the CTest
fixture, and one of this module's own where a test needs to steer it (delays, what arrived)."""
import json
import os
import threading

import pytest

import pydaxcpp
from brix_pytest import lcs_sim_endpoint, start_program
from rr_support import (SERVICES, WAIT, WAIT_S, answer, client_class, description_text, get_client, reply_time,
                        sample_args)

CLIENTS = [(s, k) for s in ("PsCmds", "SaCmds") for k in ("Sync", "Async")]
KEEP = set("-._~%!$'()*+=:@/?")


def escaped(identifier):
    return "".join(c if c.isalnum() and c.isascii() or c in KEEP else "%%%02X" % ord(c) for c in identifier)


def nodes():
    with open(os.environ["LCS_SIM_NODES"], encoding="utf-8") as f:
        return json.load(f)


def commands(service):
    return next(s for s in nodes()["services"] if s["name"] == service)["commands"]


def server_address(endpoint):
    return endpoint.replace("opc.tcp://", "opc.rr://", 1).rstrip("/") + "/"


def command_uri(address, service, pairs=None):
    parts = []
    for c in commands(service):
        parts += ["ns=4;s=" + escaped(c["objectId"]), "ns=4;s=" + escaped(c["methodId"])]
    return address + "#" + ",".join(parts[:pairs * 2 if pairs is not None else None])


@pytest.fixture(scope="module")
def shared():
    return server_address(lcs_sim_endpoint())


class Simulator:
    """A simulator of this module, steered through its standard input."""

    def __init__(self):
        self.peer = start_program([os.environ["LCS_SIM_NODE"], os.environ["LCS_SIM_SCRIPT"], "--nodes",
                                   os.environ["LCS_SIM_NODES"], "--pki", os.environ["LCS_SIM_PKI"]])
        ready = json.loads(self.peer.expect('{"event":"ready"'))
        self.address = server_address(ready["endpoint"])
        self.next_id = 0

    def command(self, **request):
        self.next_id += 1
        request["id"] = self.next_id
        self.peer.send(json.dumps(request))
        reply = json.loads(self.peer.expect('{"id":%d,' % self.next_id))
        assert reply.get("ok"), reply
        return reply


@pytest.fixture(scope="module")
def own():
    sim = Simulator()
    with sim.peer:
        yield sim


@pytest.mark.parametrize("service,kind", CLIENTS)
def test_every_command_of_every_client(shared, service, kind):
    client = get_client(service, kind, command_uri(shared, service), [reply_time(WAIT_S)])
    assert type(client) is client_class(service, kind)
    assert client.getDax().getWord() == "opcua"
    assert client.serviceDescription() == description_text()
    assert client.asyncConnect().wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    for m in SERVICES[service].methods:
        assert answer(kind, getattr(client, m.name)(*sample_args(m))) is True, m.name


def test_arguments_arrive_as_the_controller_expects(own):
    own.command(cmd="calls", clear=True)
    client = get_client("PsCmds", "Sync", command_uri(own.address, "PsCmds"), [reply_time(WAIT_S)])
    for m in SERVICES["PsCmds"].methods:
        assert getattr(client, m.name)(*sample_args(m)) is True
    calls = own.command(cmd="calls")["calls"]
    assert [c["methodId"] for c in calls] == [c["methodId"] for c in commands("PsCmds")]
    by_name = {c["methodId"].rsplit("#", 1)[1]: c["inputs"] for c in calls}
    for m in SERVICES["PsCmds"].methods:
        values = [i["value"] for i in by_name[m.name]]
        expected = [list(a) if isinstance(a, pydaxcpp.SharedVectorDouble) else int(a) if not isinstance(a, bool)
                    else a for a in sample_args(m)]
        assert values == expected, m.name


def test_results_and_failures(own):
    sync = get_client("SaCmds", "Sync", command_uri(own.address, "SaCmds"), [reply_time(WAIT_S)])
    power = next(c["methodId"] for c in commands("SaCmds") if c["name"] == "RPC_SetPower")
    own.command(cmd="callResult", methodId=power, result=False)
    try:
        assert sync.RPC_SetPower(True) is False
    finally:
        own.command(cmd="callResult", methodId=power, result=True)
    own.command(cmd="failCall", methodId=power, status="BadInternalError")
    with pytest.raises(RuntimeError, match="^RPC call failed: BadInternalError$"):
        sync.RPC_SetPower(True)


def test_reply_time_and_futures(own):
    stop = next(c["methodId"] for c in commands("SaCmds") if c["name"] == "RPC_Stop")
    sync = get_client("SaCmds", "Sync", command_uri(own.address, "SaCmds"), [reply_time(0.3)])
    own.command(cmd="delayCall", methodId=stop, ms=3000, count=1)
    with pytest.raises(pydaxcpp.TimeoutException, match="^timeout when waiting for data$"):
        sync.RPC_Stop(1)

    asynchronous = get_client("SaCmds", "Async", command_uri(own.address, "SaCmds"))
    own.command(cmd="delayCall", methodId=stop, ms=500, count=1)
    result = asynchronous.RPC_Stop(1)
    assert result.valid()
    assert result.wait_for(0.0) == pydaxcpp.FutureStatus.timeout
    assert result.wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    assert result.get() is True


@pytest.mark.parametrize("kind", ["Sync", "Async"])
def test_uri_errors_are_value_errors(shared, kind):
    full = command_uri(shared, "SaCmds")
    cases = [
        (full.replace("opc.rr://", "opc.ps://", 1), "URI is not request/response URI. Uri:"
         + full.replace("opc.rr://", "opc.ps://", 1)),
        (full.rsplit(",", 1)[0], "even number of node IDs expected in URI fragment, n pairs of (objectId, methodId)"),
        (command_uri(shared, "SaCmds", 4), "interface has 6 methods, but 4 methods specified in URI"),
    ]
    for uri, text in cases:
        with pytest.raises(ValueError) as error:
            get_client("SaCmds", kind, uri)
        assert str(error.value) == text


def test_connection_listener_hears_the_connection(shared):
    heard = threading.Event()
    states = []

    def listener(connected):
        states.append(connected)
        heard.set()

    client = get_client("PsCmds", "Async", command_uri(shared, "PsCmds"))
    registration = client.registerConnectionListener(listener)
    client.asyncConnect().wait_for(WAIT)
    assert heard.wait(WAIT_S)
    assert states[0] is True
    del registration
    client.close()
    with pytest.raises(pydaxcpp.IllegalStateException, match="^OPC UA client closed$"):
        client.RPC_SetPower(True)
