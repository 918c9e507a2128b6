"""Services written in Python, served over ZPB from this process, called by a C++ client in
another process and by Python clients in this process."""
import concurrent.futures
import gc
import weakref

import pytest

import pydaxcpp
from ModBrixlcsif import BRIXLcsif
from brix_pytest import free_port, wait_until
from rr_support import (SERVICES, WAIT_S, answer, cpp_calls, get_client, reply_time, sample_args, sample_texts,
                        zpb_server, zpb_uri)

FORMS = [(s, f) for s in ("PsCmds", "SaCmds") for f in ("Sync", "Async")]
POOL = concurrent.futures.ThreadPoolExecutor(max_workers=4)


def plain(value):
    return list(value) if isinstance(value, pydaxcpp.SharedVectorDouble) else value


class Recorder:
    """Answers true exactly for the sample arguments; records what arrived, with the types."""

    def __init__(self, service, form, outcome=None):
        self.calls = []
        self.types = {}
        for m in SERVICES[service].methods:
            setattr(self, m.name, self._command(m, form, outcome))

    def _command(self, m, form, outcome):
        def command(*args):
            self.calls.append(m.name)
            self.types[m.name] = [type(a) for a in args]
            value = outcome(m.name, args) if outcome else [plain(a) for a in args] == sample_texts(m)
            if form == "Sync":
                return value
            return POOL.submit(lambda: value)  # completed on another thread
        return command


class Server:
    """A ZPB server of this process at a free port."""

    def __init__(self):
        self.port = free_port()
        self.server = zpb_server(self.port)

    def register(self, service, form, implementation, name=None):
        module = getattr(getattr(BRIXLcsif, service), "%s%sService" % (service, form))
        module.registerService(self.server, name or "/" + service, implementation)
        return zpb_uri(self.port, (name or "/" + service).lstrip("/"))


@pytest.fixture
def server():
    s = Server()
    yield s
    del s.server


@pytest.mark.parametrize("service,form", FORMS)
def test_cpp_client_calls_every_command_with_converted_arguments(server, service, form):
    impl = Recorder(service, form)
    uri = server.register(service, form, impl)
    outcomes = cpp_calls(uri, service, "sync" if form == "Sync" else "async")
    assert outcomes == {m.name: "true" for m in SERVICES[service].methods}
    assert impl.calls == [m.name for m in SERVICES[service].methods]
    for m in SERVICES[service].methods:
        expected = []
        for a in m.arguments:
            expected.append(bool if a.type == "boolean" else int if a.type == "uint8_t" else
                            pydaxcpp.SharedVectorDouble if a.is_array else BRIXLcsif.DegradedModeSubSystem)
        assert impl.types[m.name] == expected, m.name


@pytest.mark.parametrize("service,form", FORMS)
@pytest.mark.parametrize("kind", ["Sync", "Async"])
def test_python_client_of_this_process(server, service, form, kind):
    uri = server.register(service, form, Recorder(service, form))
    client = get_client(service, kind, uri, [reply_time(WAIT_S)])
    for m in SERVICES[service].methods:
        assert answer(kind, getattr(client, m.name)(*sample_args(m))) is True, m.name
    assert answer(kind, client.RPC_SetPower(False)) is False


def test_array_argument_is_kept_valid_after_the_call(server):
    kept = []
    impl = Recorder("SaCmds", "Sync", lambda name, args: kept.append(args) or True)
    client = get_client("SaCmds", "Sync", server.register("SaCmds", "Sync", impl), [reply_time(WAIT_S)])
    client.RPC_ForceSetpoint(pydaxcpp.SharedVectorDouble([1.5] * 15))
    client.RPC_ForceSetpoint(pydaxcpp.SharedVectorDouble([2.5] * 3))  # the length is not checked
    gc.collect()
    assert [list(a[0]) for a in kept] == [[1.5] * 15, [2.5] * 3]


@pytest.mark.parametrize("returned,expected", [(None, False), (1, True), (0, False), (True, True), (2.5, True)])
def test_sync_result_converts_to_bool(server, returned, expected):
    impl = Recorder("SaCmds", "Sync", lambda name, args: returned)
    client = get_client("SaCmds", "Sync", server.register("SaCmds", "Sync", impl), [reply_time(WAIT_S)])
    assert client.RPC_SetPower(True) is expected


@pytest.mark.parametrize("returned", ["yes", [True]])
def test_sync_result_that_is_no_bool_fails_the_call(server, returned):
    impl = Recorder("SaCmds", "Sync", lambda name, args: returned)
    client = get_client("SaCmds", "Sync", server.register("SaCmds", "Sync", impl), [reply_time(WAIT_S)])
    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:"):
        client.RPC_SetPower(True)


class Refusal(Exception):
    """An exception of the program's own that travels as a middleware exception."""
    seen = []

    @staticmethod
    def _cpp_exception_factory(args):
        Refusal.seen.append(args)
        return pydaxcpp.TimeoutException._cpp_exception_factory(["refused " + str(args[0])])


class HeldFactory(Exception):
    held = None

    @staticmethod
    def _cpp_exception_factory(args):
        HeldFactory.held = pydaxcpp.DaxException._cpp_exception_factory(args)
        return HeldFactory.held


def raising(error):
    def outcome(name, args):
        raise error
    return outcome


class NoCommands:
    pass


@pytest.mark.parametrize("form", ["Sync", "Async"])
def test_failures_reach_the_remote_client_as_one_line(server, form):
    Refusal.seen.clear()
    cases = [
        (raising(ValueError("bad")), "Code:7 Message:ValueError: bad"),
        (raising(pydaxcpp.IllegalStateException("not now")), "Code:7 Message:not now"),
        (raising(Refusal(7)), "Code:7 Message:refused 7"),
    ]
    for i, (outcome, text) in enumerate(cases):
        uri = server.register("SaCmds", form, Recorder("SaCmds", form, outcome), "/Fail%d" % i)
        client = get_client("SaCmds", "Sync", uri, [reply_time(WAIT_S)])
        with pytest.raises(pydaxcpp.UnhandledRemoteException) as error:
            client.RPC_SetPower(True)
        assert str(error.value) == text
    assert Refusal.seen == [[7]]  # a list, although args is a tuple

    uri = server.register("SaCmds", form, NoCommands(), "/Empty")
    with pytest.raises(pydaxcpp.UnhandledRemoteException) as error:
        get_client("SaCmds", "Sync", uri, [reply_time(WAIT_S)]).RPC_Stop(1)
    assert str(error.value) == "Code:7 Message:AttributeError: 'NoCommands' object has no attribute 'RPC_Stop'"

    # A factory result that something else still holds cannot be moved out: the call fails.
    uri = server.register("SaCmds", form, Recorder("SaCmds", form, raising(HeldFactory("x"))), "/Held")
    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:"):
        get_client("SaCmds", "Sync", uri, [reply_time(WAIT_S)]).RPC_Stop(1)


def test_python_futures_of_an_async_service(server):
    failing = concurrent.futures.Future()
    answers = {
        "RPC_SetPower": lambda: POOL.submit(lambda: True),
        "RPC_Stop": lambda: failing,
        "RPC_EnableActuation": lambda: concurrent.futures.Future(),  # nobody keeps it
        "RPC_SetDegradedMode": lambda: done_future(True),
        "RPC_ForceSetpoint": lambda: 3,  # no add_done_callback
    }

    class Impl:
        def __getattr__(self, name):
            return lambda *args: answers[name]()

    client = get_client("SaCmds", "Async", server.register("SaCmds", "Async", Impl()))
    assert client.RPC_SetPower(True).get() is True
    assert client.RPC_SetDegradedMode(True, BRIXLcsif.SA).get() is True

    stop = client.RPC_Stop(1)
    assert stop.wait_for(0.2) == pydaxcpp.FutureStatus.timeout
    failing.set_exception(ValueError("bad"))
    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:ValueError: bad$"):
        stop.get()

    with pytest.raises(pydaxcpp.UnhandledRemoteException, match="^Code:7 Message:.*promise"):
        client.RPC_EnableActuation(1).get()
    with pytest.raises(pydaxcpp.UnhandledRemoteException,
                       match="^Code:7 Message:AttributeError: 'int' object has no attribute 'add_done_callback'$"):
        client.RPC_ForceSetpoint(pydaxcpp.SharedVectorDouble([0.0] * 15)).get()


def done_future(value):
    f = concurrent.futures.Future()
    f.set_result(value)
    return f


def test_a_second_completion_raises_to_its_caller(server):
    callbacks = []

    class Manual:
        def add_done_callback(self, fn):
            callbacks.append(fn)

        def result(self):
            return True

    class Impl:
        def RPC_SetPower(self, on):
            return Manual()

    client = get_client("SaCmds", "Async", server.register("SaCmds", "Async", Impl()))
    result = client.RPC_SetPower(True)
    assert wait_until(lambda: callbacks)
    callbacks[0](Manual())
    assert result.get() is True
    with pytest.raises(RuntimeError):
        callbacks[0](Manual())


def test_a_taken_service_name_is_refused_and_the_first_serves_on(server):
    first = Recorder("SaCmds", "Sync")
    uri = server.register("SaCmds", "Sync", first)
    second = Recorder("SaCmds", "Async")
    with pytest.raises(pydaxcpp.DaxException, match="already registered|collides"):
        server.register("SaCmds", "Async", second)
    gc.collect()
    assert get_client("SaCmds", "Sync", uri, [reply_time(WAIT_S)]).RPC_SetPower(True) is True
    assert first.calls == ["RPC_SetPower"] and second.calls == []
    with pytest.raises(TypeError):
        BRIXLcsif.SaCmds.SaCmdsSyncService.registerService(None, "/None", first)


def test_the_server_drops_the_implementation_when_it_goes():
    s = Server()
    impl = Recorder("PsCmds", "Sync")
    gone = weakref.ref(impl)
    client = get_client("PsCmds", "Sync", s.register("PsCmds", "Sync", impl), [reply_time(WAIT_S)])
    assert client.RPC_SetPower(True) is True
    del impl, s
    assert wait_until(lambda: gc.collect() is not None and gone() is None)


def test_registration_module_members():
    for service, form in FORMS:
        module = getattr(getattr(BRIXLcsif, service), "%s%sService" % (service, form))
        assert module.__doc__ == "%s service implementation for %sSync" % (form, service.lower())
        assert [n for n in dir(module) if not n.startswith("_")] == ["registerService"]
        assert module.registerService.__doc__ == (
            "registerService(arg0: pydaxcpp.rr.Server, arg1: str, arg2: object) -> None\n\n"
            "Internal registration of the service\n")
