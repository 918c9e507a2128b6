"""Command clients against the C++ services of zpb_rr_peer over ZPB (another process)."""
import datetime
import threading
import time

import pytest

import pydaxcpp
from brix_pytest import free_port
from rr_support import (SERVICES, WAIT, WAIT_S, answer, client_class, client_module, count, cpp_service_peer,
                        description_text, get_client, reply_time, sample_args, zpb_uri)

CLIENTS = [(s, k) for s in ("PsCmds", "SaCmds") for k in ("Sync", "Async")]


@pytest.fixture(scope="module")
def port():
    number = free_port()
    with cpp_service_peer(number):
        yield number


@pytest.mark.parametrize("service,kind", CLIENTS)
def test_every_command_reaches_the_service_with_its_arguments(port, service, kind):
    client = get_client(service, kind, zpb_uri(port, service), [reply_time(WAIT_S)])
    assert type(client) is client_class(service, kind)
    assert isinstance(client, pydaxcpp.rr.ClientRrEntityBaseDelegate)
    for m in SERVICES[service].methods:
        # The peer answers true only for the sample arguments.
        assert answer(kind, getattr(client, m.name)(*sample_args(m))) is True, m.name
    assert answer(kind, client.RPC_SetPower(False)) is False
    assert answer(kind, client.RPC_EnableActuation(0)) is False


@pytest.mark.parametrize("service,kind", CLIENTS)
def test_members_docstrings_shapes_and_description(service, kind):
    cls = client_class(service, kind)
    module = client_module(service, kind)
    assert module.__doc__ == "Submodule for %s%s" % (service.lower(), kind)
    assert module.staticGetClient.__doc__.endswith("\nReturn new instance of Client Rr Entity delegate\n")
    expected = ["asyncConnect", "close", "registerConnectionListener", "getDax", "serviceDescription"]
    for m in SERVICES[service].methods:
        expected.append(m.name)
        for a in m.arguments:
            if a.is_array:
                shape = "get%sArg%sShape" % (m.name, a.name[:1].upper() + a.name[1:])
                expected.append(shape)
                assert getattr(cls, shape)() == (count(a),)
                assert getattr(cls, shape).__doc__.endswith("\nReturn value dimensions\n")
        assert getattr(cls, m.name).__doc__.endswith("\n%s\n" % m.name)
    assert [n for n in cls.__dict__ if not n.startswith("_")] == expected
    with pytest.raises(TypeError, match="No constructor defined!"):
        cls()
    result = "bool" if kind == "Sync" else "pydaxcpp.FutureDelegateBool"
    assert cls.RPC_SetPower.__doc__.startswith("RPC_SetPower(self: %s.%s, arg0: bool) -> %s" % (
        module.__name__, cls.__name__, result))
    assert cls.registerConnectionListener.__doc__.startswith(
        "registerConnectionListener(self: %s.%s, arg0: Callable[[bool], None]) -> pydaxcpp.rr.ListenerRegistration"
        % (module.__name__, cls.__name__))


@pytest.mark.parametrize("service,kind", CLIENTS)
def test_service_description_and_dax_need_no_connection(service, kind):
    client = get_client(service, kind, zpb_uri(free_port(), service))
    assert client.serviceDescription() == description_text()
    assert client.getDax().getWord() == "zpb"


def test_static_get_client_asks_the_middleware_of_the_scheme(port):
    import _brix_testing
    factory = pydaxcpp.QapFactory.getInstance()
    recording = _brix_testing.recordingDax()
    factory.registerDax("rec", recording)
    try:
        for service, kind in CLIENTS:
            uri = "rec.rr://somewhere/%s%s" % (service, kind)
            made = client_module(service, kind).staticGetClient(factory, pydaxcpp.Uri(uri), [reply_time(1.0)],
                                                               {"k": "v"})
            assert made is None  # the middleware made none
            assert _brix_testing.records(recording)[-1] == (
                "client", "brixlcsif", "brixlcsif_%s%s" % (service, kind), uri, 1, {"k": "v"})
    finally:
        factory.unregisterDax("rec")
    with pytest.raises(pydaxcpp.DaxException, match="^No middleware registered under name: nosuch$"):
        client_module("SaCmds", "Sync").staticGetClient(factory, pydaxcpp.Uri("nosuch.rr://h/SaCmds"), [], {})
    with pytest.raises(TypeError):
        client_module("SaCmds", "Sync").staticGetClient(factory, pydaxcpp.Uri(zpb_uri(port, "SaCmds")), "q", {})


def test_wrong_argument_types_are_refused_before_the_call(port):
    client = get_client("PsCmds", "Sync", zpb_uri(port, "PsCmds"), [reply_time(WAIT_S)])
    for call in (lambda: client.RPC_Stop(256), lambda: client.RPC_Stop(-1), lambda: client.RPC_Stop(1.0),
                 lambda: client.RPC_SetDegradedMode(True, 1),
                 lambda: client.RPC_MirrorPositionSetpoint([0.0] * 6),
                 lambda: client.RPC_SetPower(True, True)):
        with pytest.raises(TypeError):
            call()


def test_remote_failures_as_python_sees_them(port):
    thrower = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmdsThrow"), [reply_time(WAIT_S)])
    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:t$"):
        thrower.RPC_Stop(3)
    wrong = get_client("PsCmds", "Sync", zpb_uri(port, "SaCmds"), [reply_time(WAIT_S)])
    with pytest.raises(pydaxcpp.HashMismatchException, match="^Code:9 Message:type hash mismatch$"):
        wrong.RPC_SetPower(True)
    asynchronous = get_client("SaCmds", "Async", zpb_uri(port, "SaCmdsThrow"))
    future = asynchronous.RPC_SetPower(True)
    assert future.wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:t$"):
        future.get()


def test_reply_time_bounds_a_synchronous_command(port):
    silent = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmdsSilent"), [reply_time(0.3)])
    start = time.monotonic()
    with pytest.raises(pydaxcpp.TimeoutException, match="^timeout$"):
        silent.RPC_SetPower(True)
    assert time.monotonic() - start >= 0.3


def test_futures(port):
    silent = get_client("PsCmds", "Async", zpb_uri(port, "PsCmdsSilent"))
    pending = silent.RPC_SetPower(True)
    assert pending.valid()
    assert pending.wait_for(datetime.timedelta(0)) == pydaxcpp.FutureStatus.timeout
    assert pending.wait_for(0.05) == pydaxcpp.FutureStatus.timeout
    del pending  # does not cancel anything, nor wait

    later = get_client("PsCmds", "Async", zpb_uri(port, "PsCmdsLater"))
    result = later.RPC_SetPower(True)
    assert result.wait_for(datetime.timedelta(0)) == pydaxcpp.FutureStatus.timeout  # answered 20 ms later
    result.wait()
    assert result.wait_for(datetime.timedelta(0)) == pydaxcpp.FutureStatus.ready
    assert result.get() is True
    assert not result.valid()
    with pytest.raises(RuntimeError):
        result.wait()
    with pytest.raises(TypeError):
        later.RPC_SetPower(True).wait_for(1)  # an int is no time-out


def test_async_connect(port):
    client = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmds"))
    connected = client.asyncConnect()
    assert isinstance(connected, pydaxcpp.FutureDelegateVoid)
    assert connected.wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    assert connected.get() is None

    nobody = get_client("SaCmds", "Async", zpb_uri(free_port(), "SaCmds"))
    waiting = nobody.asyncConnect()
    assert waiting.wait_for(datetime.timedelta(0)) == pydaxcpp.FutureStatus.timeout
    with pytest.raises(pydaxcpp.DaxException, match="^Connect called with already set promise$"):
        nobody.asyncConnect()


def test_connection_listener_is_told_true_then_silent_once_dropped():
    port = free_port()
    client = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmds"))
    heard, kept = [], []
    up, down = threading.Event(), threading.Event()

    def listener(connected):
        heard.append(connected)
        up.set()

    def witness(connected):
        kept.append(connected)
        if not connected:
            down.set()

    registration = client.registerConnectionListener(listener)
    assert isinstance(registration, pydaxcpp.rr.ListenerRegistration)
    witness_registration = client.registerConnectionListener(witness)
    with cpp_service_peer(port):
        assert up.wait(WAIT_S)
        assert heard == [True]
        del registration
    # The kept listener hears of the loss; the dropped one does not.
    assert down.wait(WAIT_S)
    assert heard == [True]
    assert kept == [True, False]
    del witness_registration


def test_close_ends_the_client(port):
    client = get_client("SaCmds", "Async", zpb_uri(port, "SaCmds"))
    assert client.asyncConnect().wait_for(WAIT) == pydaxcpp.FutureStatus.ready
    client.close()
    with pytest.raises(pydaxcpp.IllegalStateException, match="^ClientAsync closed$"):
        client.RPC_SetPower(True)
