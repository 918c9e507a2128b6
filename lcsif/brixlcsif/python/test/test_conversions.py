"""Conversion of field values and time-outs between Python and the interface types, on samples
of the ZPB binding (made without a network); the fields come from the interface description."""
import datetime

import pydaxcpp
import pytest

import topic_samples as ts

MODEL = ts.model()
SUB = ts.classes()
FIELDS = {}  # interface type -> (struct, first scalar field of that type)
ARRAYS = {}  # element type -> (struct, first array field of that type)
for _st in MODEL.structs:
    for _f in _st.fields:
        (ARRAYS if _f.is_array else FIELDS).setdefault(_f.type, (_st, _f))


def sample(st):
    return getattr(SUB, st.name).staticCreateDataEntity(pydaxcpp.loadDax("zpb"))


class Index:  # an integer through __index__ only
    def __index__(self):
        return 7


# interface type -> (values accepted and read back as given, values refused with TypeError)
SCALARS = {
    "boolean": ([True, False], ["yes", []]),
    "uint16_t": ([0, 65535], [65536, -1, 1.0]),
    "int32_t": ([-2 ** 31, 2 ** 31 - 1], [2 ** 31, -2 ** 31 - 1, 1.0]),
    "uint32_t": ([0, 2 ** 32 - 1], [2 ** 32, -1, 2.0]),
    "uint64_t": ([0, 2 ** 64 - 1], [2 ** 64, -1, 3.0]),
    "double": ([1.25, -3.5e300], ["1.0", None]),
}


@pytest.mark.parametrize("kind", sorted(FIELDS), ids=str)
def test_scalar_ranges(kind):
    st, f = FIELDS[kind]
    s = sample(st)
    get, set_ = getattr(s, "get" + f.accessor), getattr(s, "set" + f.accessor)
    for value in SCALARS[kind][0]:
        set_(value)
        assert get() == value and type(get()) is type(value)
    before = get()
    for value in SCALARS[kind][1]:
        with pytest.raises(TypeError):
            set_(value)
        assert get() == before
    if kind in ("uint16_t", "int32_t", "uint32_t", "uint64_t"):
        set_(Index())
        assert get() == 7
    if kind == "boolean":  # the converting rules: None and numbers by truth value
        for value, read in ((None, False), (2, True), (0.0, False)):
            set_(value)
            assert get() is read
    if kind == "double":
        for value in (1, True):
            set_(value)
            assert get() == float(value) and type(get()) is float


@pytest.mark.parametrize("kind", sorted(ARRAYS), ids=str)
def test_arrays_take_only_their_shared_vector_class(kind):
    st, f = ARRAYS[kind]
    s = sample(st)
    setter = getattr(s, "set" + f.accessor)
    values = [ts.element(f, 1, i) for i in range(f.count)]
    setter(ts.vector(kind, values))
    other = "int32_t" if kind != "int32_t" else "double"
    for wrong in (values, ts.vector(other, [1] * f.count), None):
        with pytest.raises(TypeError):
            setter(wrong)
    assert getattr(s, "get" + f.accessor)().tolist() == values
    shorter = ts.vector(kind, values[:-1])  # the binding checks no length; ZPB stores it
    setter(shorter)
    assert len(getattr(s, "get" + f.accessor)()) == f.count - 1
    swapped = ts.vector(kind, values)
    getattr(s, "swap" + f.accessor)(swapped)
    assert getattr(s, "get" + f.accessor)().tolist() == values


def test_timeouts():
    st = MODEL.structs[0]
    cls = getattr(SUB, st.name)
    uri = "zpb.ps://127.0.0.1:%d/%s" % (__import__("brix_pytest").free_port(), st.name)
    publisher = cls.staticGetPublisher(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})
    s = ts.fill(publisher.createDataEntity(), st, 1)
    with pytest.raises(TypeError):
        publisher.publish(s, 2)
    with pytest.raises(pydaxcpp.DaxException, match="^negative timeout given to publish$"):
        publisher.publish(s, datetime.timedelta(milliseconds=-1))
    publisher.publish(s, datetime.timedelta(microseconds=-500))  # truncated toward zero: 0 ms
    publisher.publish(s, 0.0009)
    publisher.publishWithTimestamp(1.5e9, s, datetime.timedelta(milliseconds=10))
    with pytest.raises(TypeError):  # pybind11 2.10 refuses None for a reference argument
        publisher.publish(None, 0.01)
    publisher.close()
    with pytest.raises(pydaxcpp.IllegalStateException):
        publisher.publish(s, 0.01)


def test_entity_functions():
    st = MODEL.structs[0]
    s = ts.fill(sample(st), st, 4)
    clone = s.clone()
    assert clone is not s and ts.check(clone, st) == 4
    vec = getattr(SUB, st.name).staticMakeVector()
    vec.append(s)
    assert s in vec and clone not in vec and len(vec) == 1
    assert getattr(SUB, st.name).staticMakeVector() is not vec
    assert not s.hasKey() and not s.keyEquals(s) and not s.keyEquals(clone)
    with pytest.raises(TypeError):
        s.keyEquals(None)
    with pytest.raises(AttributeError):
        s._internalReadDa(object(), pydaxcpp.rr.da.SampleInfo())
    assert ts.check(s, st) == 4


def test_filters_store_and_return_copies():
    st = MODEL.structs[0]
    cls = getattr(SUB, st.name)
    ps = pydaxcpp.ps
    first = cls.staticGetDataEventFilter()
    assert first.getInstance() is None and int(first.getInstanceState()) == 2 and first.getInstanceEvents() == set()
    copy = first.setInstanceState(ps.InstanceState.ALIVE)
    assert copy is not first and first.state == copy.state == ps.InstanceState.ALIVE
    instance = sample(st)
    copy.setInstance(instance)
    assert first.instance is None and copy.instance is instance
    first.events = frozenset({ps.InstanceEvent.CREATED})
    assert first.getInstanceEvents() == {ps.InstanceEvent.CREATED}
    with pytest.raises(TypeError):
        first.events = [ps.InstanceEvent.CREATED]
    copy.instance = None
    assert copy.getInstance() is None
