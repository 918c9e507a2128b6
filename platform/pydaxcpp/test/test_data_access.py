"""The data-access client against the controller simulator (shared CTest fixture): made by
the OPC UA middleware object, its own data-access wrapper, reads and writes Double-array nodes,
tells a partial read, and serialises the calls of threads that share it."""

import datetime
import threading

import pytest

import _pydaxcpp_testing as testing
import brix_pytest
import pydaxcpp
from pydaxcpp import Uri, rr

NAMESPACE = 4  # the simulator's namespace index (tests/lcs-sim/README.md)
# Double arrays of 6 that no other test writes, and a UInt64 scalar.
DOUBLES = ["IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lractscrewencoder",
           "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lractuatorexternalencoder"]
UINT64 = "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.ltappliedpositiontimestamp"


@pytest.fixture(scope="module")
def server():
    endpoint = brix_pytest.lcs_sim_endpoint()
    return "opc.rr://" + endpoint[len("opc.tcp://"):] + "/"


@pytest.fixture(scope="module")
def dax(server):
    return pydaxcpp.loadDaxForUri(server).getDax(Uri(server))


def client(dax, server, nodes):
    fragment = ",".join("ns=%d;s=%s" % (NAMESPACE, node) for node in nodes)
    return dax.createDataAccessSync(Uri(server + "#" + fragment), [rr.ReplyTime(datetime.timedelta(seconds=10))], {})


def test_the_client_is_its_own_data_access_wrapper(dax, server):
    da = client(dax, server, DOUBLES)
    assert isinstance(da, rr.da.DataAccessSync) and da.ref() is da
    with pytest.raises(TypeError, match="No constructor defined"):
        rr.da.DataAccessSync()


def test_write_then_read_back(dax, server):
    da = client(dax, server, DOUBLES)
    written = testing.DoubleArrays(2)
    written.set(0, [1.5, 2.5, 3.5, 4.5, 5.5, 6.5])
    written.set(1, [-1.0] * 6)
    testing.write(da, written)
    read, info = testing.DoubleArrays(3), rr.da.SampleInfo()
    assert info.sourceTimestamp == 0.0
    assert testing.read(da, read, info) is True
    assert read.field(0) == [1.5, 2.5, 3.5, 4.5, 5.5, 6.5] and read.field(1) == [-1.0] * 6
    assert read.field(2) == [102.0]  # beyond the URI's nodes: untouched
    assert info.sourceTimestamp > 1.6e9


def test_a_value_of_another_type_is_left_out_and_the_read_says_so(dax, server):
    da = client(dax, server, [DOUBLES[0], UINT64])
    entity = testing.DoubleArrays(2)
    assert testing.read(da, entity, rr.da.SampleInfo()) is False
    assert len(entity.field(0)) == 6 and entity.field(1) == [101.0]


def test_threads_sharing_one_client_are_served_one_at_a_time(dax, server):
    da = client(dax, server, DOUBLES)
    results, errors = [], []

    def reader():
        try:
            for _ in range(20):
                results.append(testing.read(da, testing.DoubleArrays(2), rr.da.SampleInfo()))
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=reader) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads) and errors == [] and results == [True] * 60


def test_uri_errors_arrive_as_value_error(dax, server):
    wrong = server.replace("opc.rr", "opc.ps") + "#ns=4;s=x"
    with pytest.raises(ValueError) as raised:
        dax.createDataAccessSync(Uri(wrong), [], {})
    assert str(raised.value) == "URI is not a data-access URI. Uri:" + wrong
    with pytest.raises(TypeError):
        dax.createDataAccessSync(Uri(server), [pydaxcpp.ps.Latency(0.1)], {})  # not a request/reply QoS
