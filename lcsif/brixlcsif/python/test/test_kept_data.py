"""What Python keeps stays valid and unchanged after the native sample is gone or reused:
array values (ZPB and DDS samples view their own storage), and what a DDS callback keeps
(poll-run callbacks get a borrowed sample returned right after, async listeners a reused one)."""
import datetime
import gc

import pydaxcpp
import pytest
from brix_pytest import claim_dds_domain, wait_until

import topic_samples as ts

ST = ts.struct()
CLS = ts.topic_class()
ARRAYS = [f for f in ST.fields if f.is_array]


def dax(word):
    if word == "dds":
        claim_dds_domain()
    return pydaxcpp.loadDax(word)


@pytest.mark.parametrize("word", ["zpb", "dds"])
def test_array_kept_after_the_sample_changes_and_dies(word):
    if not ARRAYS:
        pytest.skip("no array field")
    sample = ts.fill(CLS.staticCreateDataEntity(dax(word)), ST, 1)
    fields = ARRAYS
    kept = {f.name: getattr(sample, "get" + f.accessor)() for f in fields}
    longer = 50 if word == "zpb" else 0  # ZPB reallocates a field's storage for a longer vector
    for f in fields:
        getattr(sample, "set" + f.accessor)(ts.vector(f.type, [ts.element(f, 2, i) for i in range(f.count + longer)]))
    del sample
    gc.collect()
    garbage = [ts.fill(CLS.staticCreateDataEntity(dax(word)), ST, 3) for _ in range(20)]
    expected = ts.expected(ST, 1)
    assert {name: v.tolist() for name, v in kept.items()} == {f.name: expected[f.name] for f in fields}
    del garbage


@pytest.fixture(scope="module")
def dds_uri():
    claim_dds_domain()
    uri = "dds.ps:///PY_KEPT_%s" % ts.TOPIC
    with ts.publishing_peer(uri):
        yield uri


def dds_subscriber(uri):
    return CLS.staticGetSubscriber(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})


def test_dds_poll_callback_data_kept_after_poll(dds_uri):
    sub = dds_subscriber(dds_uri)
    kept = []
    subscription = CLS.staticSubscribe(sub, CLS.staticGetDataEventFilter(), lambda s, e: kept.append((e, e.data)))
    assert wait_until(lambda: sub.poll(0, datetime.timedelta(milliseconds=200)) > 0 and len(kept) >= 2, timeout=20)
    subscription.close()
    sub.read(0)
    gc.collect()
    seeds = [ts.check(data, ST) for _, data in kept]
    assert [ts.check(event.data, ST) for event, _ in kept] == seeds
    sub.close()


def test_dds_async_listener_data_not_reused(dds_uri):
    sub = dds_subscriber(dds_uri)
    kept = []
    subscription = CLS.staticSubscribeAsync(sub, CLS.staticGetDataEventFilter(), lambda s, e: kept.append(e.data))
    assert wait_until(lambda: len(kept) >= 3, timeout=20)
    subscription.close()
    seeds = [ts.check(data, ST) for data in kept]
    assert len(set(seeds)) == len(seeds)
    sub.close()
