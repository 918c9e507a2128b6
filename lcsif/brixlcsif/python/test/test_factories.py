"""Entity factories and time-outs against a recording middleware (_brix_testing): what reaches
the middleware (traits, URI, QoS list, properties, milliseconds, source time), null results as
None, and the argument rules, without a network."""
import datetime

import _brix_testing
import pydaxcpp
import pytest

import topic_samples as ts

CLS = ts.topic_class()
LIBRARY = ts.model().package
NAME = LIBRARY + "_" + ts.TOPIC


@pytest.fixture
def rec():
    dax = _brix_testing.recordingDax()
    factory = pydaxcpp.QapFactory.getInstance()
    factory.registerDax("rec", dax)
    yield dax
    factory.unregisterDax("rec")


def uri(text="rec.ps://here/topic"):
    return pydaxcpp.Uri(text)


def make(factory_name, qos=(), properties=None):
    return getattr(CLS, factory_name)(pydaxcpp.QapFactory.getInstance(), uri(), qos, properties or {})


def test_uri_factories_pass_traits_uri_qos_and_properties(rec):
    latency = pydaxcpp.ps.Latency(datetime.timedelta(milliseconds=5))
    publisher = make("staticGetPublisher", [], {})
    assert type(publisher) is getattr(ts.classes(), ts.TOPIC + "Publisher")
    make("staticGetSubscriber", (latency, latency), {"k": "v"})
    make("staticGetSubscriber", [latency], {})
    make("staticGetMrvSubscriber", [], {"a": "b"})
    assert _brix_testing.records(rec) == [
        ("publisher", LIBRARY, NAME, "rec.ps://here/topic", 0, {}),
        ("subscriber", LIBRARY, NAME, "rec.ps://here/topic", 2, {"k": "v"}),
        ("subscriber", LIBRARY, NAME, "rec.ps://here/topic", 1, {}),
        ("mrvSubscriber", LIBRARY, NAME, "rec.ps://here/topic", 0, {"a": "b"})]


@pytest.mark.parametrize("qos, properties", [("ab", {}), ([1], {}), ([], {"k": 1}), ([], [("k", "v")])])
def test_uri_factories_refuse_wrong_arguments(rec, qos, properties):
    with pytest.raises(TypeError):
        make("staticGetPublisher", qos, properties)
    assert _brix_testing.records(rec) == []


def test_null_creations_are_none(rec):
    _brix_testing.setReturnNull(rec, True)
    for name in ("staticGetPublisher", "staticGetSubscriber", "staticGetMrvSubscriber"):
        assert make(name) is None
    assert CLS.staticCreateDataEntity(rec) is None
    _brix_testing.setReturnNull(rec, False)
    sample = CLS.staticCreateDataEntity(rec)
    assert type(sample) is CLS and CLS.staticCreateDataEntity(rec) is not sample


def test_unknown_scheme_raises_the_registry_error():
    with pytest.raises(pydaxcpp.DaxException, match="^No middleware registered under name: nothere$"):
        CLS.staticGetPublisher(pydaxcpp.QapFactory.getInstance(), uri("nothere.ps://x/y"), [], {})


class Seconds(float):
    pass


class Delta(datetime.timedelta):
    pass


# time-out given -> milliseconds the middleware receives
TIMEOUTS = [(datetime.timedelta(microseconds=1900), 1), (datetime.timedelta(microseconds=999), 0),
            (0.5, 500), (Seconds(0.0019), 1), (Delta(days=1), 86400000),
            (datetime.timedelta(milliseconds=-1), -1), (datetime.timedelta(microseconds=-500), 0), (-0.0015, -1)]


def test_timeouts_reach_the_middleware_in_whole_milliseconds(rec):
    publisher = make("staticGetPublisher")
    sample = publisher.createDataEntity()
    for given, _ in TIMEOUTS:
        publisher.publish(sample, given)
    publisher.publishWithTimestamp(1.5e9, sample, 0.25)
    assert _brix_testing.publishedTimeouts(rec) == [ms for _, ms in TIMEOUTS] + [250]
    assert _brix_testing.publishedTimestamps(rec) == [None] * len(TIMEOUTS) + [1.5e9]
    for wrong in (2, "1", None):
        with pytest.raises(TypeError):
            publisher.publish(sample, wrong)
    assert len(_brix_testing.publishedTimeouts(rec)) == len(TIMEOUTS) + 1


def test_vector_and_filter_factories_make_new_objects():
    a, b = CLS.staticMakeVector(), CLS.staticMakeVector()
    assert a is not b and len(a) == 0
    f = CLS.staticGetDataEventFilter()
    assert f.getInstance() is None and int(f.getInstanceState()) == 2 and f.getInstanceEvents() == set()
    with pytest.raises(AttributeError):
        CLS.staticCreateDataEntityDa(object())
