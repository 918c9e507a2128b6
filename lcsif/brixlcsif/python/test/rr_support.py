"""Shared pieces of the command-client and Python-service tests: the description's commands
with sample arguments (the values of the C++ test kit, which its peers answer true for),
clients, and the C++ peers."""
import datetime
import os
import subprocess

import ifmodel
import pydaxcpp
from ModBrixlcsif import BRIXLcsif
from brix_pytest import scaled, start_program

WAIT_S = scaled(10.0)
WAIT = datetime.timedelta(seconds=WAIT_S)

MODEL = ifmodel.load(os.environ["BRIXLCSIF_DESCRIPTION"])
SERVICES = {s.name: s for s in MODEL.services}


def description_text():
    with open(os.environ["BRIXLCSIF_DESCRIPTION"], encoding="ascii", newline="") as f:
        return f.read()


def count(arg):
    n = 1
    for d in arg.shape.strip("[]").split(","):
        n *= int(d)
    return n


def sample_args(method):
    """The arguments the C++ test kit sends for a command (codegen/emitters/zpb_rr_testkit.py)."""
    out = []
    for a in method.arguments:
        if a.type == "nonBasic":
            enum = next(e for e in MODEL.enums if e.name == a.enum)
            out.append(getattr(getattr(BRIXLcsif, a.enum), enum.enumerators[-1]))
        elif a.is_array:
            out.append(pydaxcpp.SharedVectorDouble([method.position + i / 8.0 for i in range(count(a))]))
        elif a.type == "boolean":
            out.append(True)
        else:
            out.append(200 + method.position)
    return out


def sample_texts(method):
    """How a Python service records the sample arguments: (name, python values)."""
    values = []
    for v in sample_args(method):
        values.append(list(v) if isinstance(v, pydaxcpp.SharedVectorDouble) else v)
    return values


def client_module(service, kind):
    """The client submodule, e.g. ("SaCmds", "Async") -> BRIXLcsif.SaCmds.SaCmdsAsync."""
    return getattr(getattr(BRIXLcsif, service), service + kind)


def client_class(service, kind):
    return getattr(client_module(service, kind), service + kind)


def zpb_uri(port, name):
    return "zpb.rr://127.0.0.1:%d/%s" % (port, name)


def zpb_server(port):
    """A request/reply server of this process at zpb.rr://127.0.0.1:<port>."""
    uri = zpb_uri(port, "x")
    return pydaxcpp.loadDaxForUri(uri).getDax(pydaxcpp.Uri(uri)).createServer(pydaxcpp.Uri(uri), {})


def answer(kind, result):
    """A command's result: as it is from a synchronous client, else from its future."""
    if kind == "Sync":
        return result
    assert isinstance(result, pydaxcpp.FutureDelegateBool)
    assert result.wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    return result.get()


def get_client(service, kind, uri, qos=(), properties=None):
    factory = pydaxcpp.loadDaxForUri(uri)
    return client_module(service, kind).staticGetClient(factory, pydaxcpp.Uri(uri), list(qos), properties or {})


def reply_time(seconds):
    return pydaxcpp.rr.ReplyTime(datetime.timedelta(seconds=seconds))


def cpp_service_peer(port):
    """zpb_rr_peer serving PsCmds and SaCmds in C++ at `port` (see its source for the names);
    a brix_pytest Peer, killed when its `with` block ends."""
    peer = start_program([os.environ["ZPB_RR_PEER"], port])
    peer.expect("READY")
    return peer


def cpp_calls(uri, service, mode):
    """py_rr_client calls: {command: "true" | "false" | "EXC <text>"}."""
    out = subprocess.run([os.environ["PY_RR_CLIENT"], "calls", uri, service, mode], capture_output=True, text=True,
                         timeout=scaled(60))
    assert out.returncode == 0, out.stderr
    result = {}
    for line in out.stdout.splitlines():
        name, _, outcome = line.partition(" ")
        result[name] = outcome
    return result
