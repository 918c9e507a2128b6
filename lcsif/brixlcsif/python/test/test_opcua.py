"""Against the LCS simulator: a data-access write and read of a whole sample, a read whose node
types do not match the fields (False: a partial read is not success), two threads reading through
one client, and the topic read by an OPC UA subscriber."""
import datetime
import json
import os
import threading
import urllib.parse

import pydaxcpp
import pytest
from brix_pytest import lcs_sim_endpoint, wait_until

import topic_samples as ts

NAMESPACE = 4
TOPIC = "SaMeasurements_medium"
ST = ts.struct(TOPIC)
CLS = ts.topic_class(TOPIC)


def nodes(topic):
    with open(os.environ["LCS_SIM_NODES"]) as f:
        listed = json.load(f)
    return [field["nodeId"] for t in listed["topics"] if t["name"] == topic for field in t["fields"]]


def uri(scheme, node_ids):
    address = lcs_sim_endpoint().replace("opc.tcp://", "")
    fragment = ",".join("ns=%d;s=%s" % (NAMESPACE, urllib.parse.quote(n, safe="._-~")) for n in node_ids)
    return "%s://%s/#%s" % (scheme, address, fragment)


@pytest.fixture(scope="module")
def factory():
    factory = pydaxcpp.QapFactory.getInstance()
    if not factory.isDaxRegistered("opc"):
        factory.registerDax("opc", pydaxcpp.loadDax("opcua"))
    return factory


def client(factory, node_ids):
    text = uri("opc.rr", node_ids)
    address = pydaxcpp.Uri(text)
    return factory.getDax(address).createDataAccessSync(address, [pydaxcpp.rr.ReplyTime(5.0)], {})


def test_data_access_write_then_read(factory):
    da = client(factory, nodes(TOPIC))
    written = ts.fill(CLS.staticCreateDataEntityDa(da), ST, 7)
    assert written._internalWriteDa(da) is None
    read = CLS.staticCreateDataEntityDa(da)
    info = pydaxcpp.rr.da.SampleInfo()
    assert read._internalReadDa(da, info) is True
    assert ts.check(read, ST) == 7 and info.sourceTimestamp > 1.5e9


def test_data_access_read_of_mismatched_types_is_false(factory):
    fast = nodes("SaMeasurements_fast")
    da = client(factory, [fast[-1]] + nodes(TOPIC)[1:])  # a boolean node for an int32 field
    assert CLS.staticCreateDataEntityDa(da)._internalReadDa(da, pydaxcpp.rr.da.SampleInfo()) is False


def test_two_threads_read_through_one_client(factory):
    da = client(factory, nodes(TOPIC))
    results = []

    def reader():
        sample = CLS.staticCreateDataEntityDa(da)
        results.extend(sample._internalReadDa(da, pydaxcpp.rr.da.SampleInfo()) for _ in range(10))

    threads = [threading.Thread(target=reader) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert results == [True] * 20


def test_topic_read_by_subscriber(factory):
    da = client(factory, nodes(TOPIC))
    ts.fill(CLS.staticCreateDataEntityDa(da), ST, 11)._internalWriteDa(da)
    text = uri("opc.ps", nodes(TOPIC))
    sub = CLS.staticGetSubscriber(factory, pydaxcpp.Uri(text), [], {})
    got = []
    assert wait_until(lambda: got.extend(sub.read(0)) or (got and ts.seed_of(got[-1], ST) == 11), timeout=20)
    ts.check(got[-1], ST)
    mrv = CLS.staticGetMrvSubscriber(factory, pydaxcpp.Uri(text), [], {})
    assert len(mrv.readMostRecent(datetime.timedelta(seconds=5))) == 1
    mrv.close()
    sub.close()
