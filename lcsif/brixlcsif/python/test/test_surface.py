"""The module tree, classes, members, docstrings and array shapes of an interface module,
checked against its interface description (codegen's model), not against hand lists."""
import importlib
import sys

import pydaxcpp
import pytest

import topic_samples as ts

ROLES = ["InstancePublisher", "Publisher", "DataEvent", "DataEventFilter", "LoanedDataEntity", "Subscriber",
         "MrvSubscriber"]
COMMON = [  # after the field accessors, in this order
    ("clone", "Create clone of this instance"),
    ("cloneKey", "Create clone of this instance, only key fields are copied"),
    ("keyEquals", "Test equality of key with another instance and return boolean result"),
    ("hasKey", "Check whether entity has a key"),
    ("_internalReadDa", "read instance value trough DataAccess client"),
    ("_internalWriteDa", "write instance value trough DataAccess client"),
    ("staticGetSubscriber", "Factory method, returning new instance of the Subscriber"),
    ("staticGetPublisher", "Factory method, returning new instance of the Publisher"),
    ("staticGetMrvSubscriber", "Factory method, returning new instance of the MrvSubscriber"),
    ("staticGetDataEventFilter", "Factory method, returning new instance of DataEventFilter"),
    ("staticCreateDataEntity", "Create new instance of the DataEntity"),
    ("staticCreateDataEntityDa", "Create new instance of the DataEntity trough DataAccess client"),
    ("staticMakeVector", "Return new empty vector container for DataEntity"),
    ("staticSubscribe", "Subscribe to events to be polled"),
    ("staticSubscribeAsync", "Subscribe to events asynchronously"),
    ("staticSubscribeAsyncNotifier", "Subscribe to new data events asynchronously"),
]
MODEL = ts.model()
SUB = ts.classes()


def doc_text(member):
    """The docstring without pybind11's signature line."""
    return member.__doc__.split("\n\n", 1)[1].strip()


def class_names(st):
    return ["Vector" + MODEL.package + st.name, st.name] + [st.name + role for role in ROLES]


def accessors(st):
    """(name, docstring) of every field accessor, in registration order."""
    out = []
    for f in st.fields:
        out += [("get" + f.accessor, "Return " + f.name), ("set" + f.accessor, "Set " + f.name)]
        if f.is_array:
            out += [("swap" + f.accessor, "Swap " + f.name), ("get" + f.accessor + "Shape",
                                                               "Return dimensions of the array")]
    return out


def test_module_tree():
    top = sys.modules[ts.MODULE]
    assert top.__doc__ is None
    assert [n for n in vars(top) if not n.startswith("__")] == [ts.SUBMODULE]
    assert SUB.__name__ == ts.MODULE + "." + ts.SUBMODULE and SUB.__doc__ == "Submodule"
    assert sys.modules[SUB.__name__] is SUB
    for svc in MODEL.services:
        service = getattr(SUB, svc.name)
        assert service.__doc__ == "Submodule for " + svc.name
        assert importlib.import_module(SUB.__name__ + "." + svc.name) is service
        assert [n for n in vars(service) if not n.startswith("__")][:4] == [
            svc.name + "Sync", svc.name + "Async", svc.name + "SyncService", svc.name + "AsyncService"]


def test_class_set_and_order():
    expected = []
    for item in MODEL.order:
        if item in MODEL.enums:
            expected += [item.name] + item.enumerators
        elif item in MODEL.structs:
            expected += class_names(item)
        else:
            expected.append(item.name)
    assert [n for n in vars(SUB) if not n.startswith("__")] == expected


@pytest.mark.parametrize("enum", MODEL.enums, ids=lambda e: e.name)
def test_enumeration(enum):
    cls = getattr(SUB, enum.name)
    assert list(cls.__members__) == enum.enumerators
    for value, name in enumerate(enum.enumerators):
        assert getattr(SUB, name) is getattr(cls, name) and int(getattr(cls, name)) == value
        assert cls(value) == getattr(cls, name)
    with pytest.raises(TypeError):
        getattr(cls, enum.enumerators[0]) < getattr(cls, enum.enumerators[1])


@pytest.mark.parametrize("st", MODEL.structs, ids=lambda s: s.name)
def test_classes_of_a_topic_type(st):
    for name in class_names(st):
        cls = getattr(SUB, name)
        assert cls.__module__ == SUB.__name__ and cls.__doc__ is None
        if name.startswith("Vector"):
            assert len(cls()) == 0
        else:
            with pytest.raises(TypeError, match="^%s: No constructor defined!$" % (SUB.__name__ + "." + name)):
                cls()
    assert issubclass(getattr(SUB, st.name + "Publisher"), getattr(SUB, st.name + "InstancePublisher"))


@pytest.mark.parametrize("st", MODEL.structs, ids=lambda s: s.name)
def test_topic_members_in_order_with_docstrings(st):
    cls = getattr(SUB, st.name)
    members = [(n, doc_text(getattr(cls, n))) for n in vars(cls) if not n.startswith("__")]
    assert members == accessors(st) + COMMON


@pytest.mark.parametrize("st", MODEL.structs, ids=lambda s: s.name)
def test_shapes_and_array_values(st):
    cls = getattr(SUB, st.name)
    sample = cls.staticCreateDataEntity(pydaxcpp.loadDax("zpb"))
    for f in st.fields:
        if not f.is_array:
            continue
        dims = tuple(int(d) for d in f.shape.strip("[]").split(","))
        assert getattr(cls, "get" + f.accessor + "Shape")() == dims
        getattr(sample, "set" + f.accessor)(ts.vector(f.type, [ts.element(f, 3, i) for i in range(f.count)]))
        got = getattr(sample, "get" + f.accessor)()
        assert type(got) is getattr(pydaxcpp, ts.VECTOR_CLASS[f.type]) and len(got) == f.count


@pytest.mark.parametrize("st", MODEL.structs, ids=lambda s: s.name)
def test_member_docstrings_of_the_role_classes(st):
    t = st.name
    docs = {
        "InstancePublisher": [("createDataEntity", "Create new %s instance" % t),
                              ("close", "Close this instance of the publisher"),
                              ("publish", "Publish data instance or raise TimeoutException on timeout"),
                              ("publishWithTimestamp", "Publish data instance with user supplied timestamp or "
                                                       "raise TimeoutException on timeout"),
                              ("getDax", "Return reference to the corresponding DAX instance")],
        "Publisher": [("createInstancePublisher", "Create new instance of the Instance Publisher for " + t)],
        "MrvSubscriber": [("readMostRecent", "read most recent values"),
                          ("close", "close MRV subscriber and release all resources")],
        "LoanedDataEntity": [("getData", "Return loaned data entity"), ("close", "Close and shutdown this instance")],
    }
    for role, members in docs.items():
        cls = getattr(SUB, t + role)
        assert [(n, doc_text(getattr(cls, n))) for n in vars(cls) if not n.startswith("_")] == members
    subscriber = vars(getattr(SUB, t + "Subscriber"))
    assert [n for n in subscriber if not n.startswith("_")] == [
        "close", "createDataEntity", "read", "readInstance", "readInstanceValue", "loanedRead", "loanedReadInstance",
        "readDataEvents", "poll"]
    assert doc_text(subscriber["readDataEvents"]) == "read data events"
    event = getattr(SUB, t + "DataEvent")
    assert event.data.__doc__ == "Data property" and event.sourceTimestamp.__doc__ == "SourceTimestamp property"
    assert getattr(SUB, t + "DataEventFilter").events.__doc__ == "Instance events property"


def test_signatures_name_the_registered_classes():
    st = MODEL.structs[0]
    cls = getattr(SUB, st.name)
    q = SUB.__name__ + "."
    assert cls.staticGetPublisher.__doc__.startswith(
        "staticGetPublisher(arg0: pydaxcpp.QapFactory, arg1: pydaxcpp.Uri, arg2: List[pydaxcpp.ps.QoS], "
        "arg3: Dict[str, str]) -> %s%sPublisher" % (q, st.name))
    assert cls.staticSubscribe.__doc__.startswith(
        "staticSubscribe(arg0: {q}{t}Subscriber, arg1: {q}{t}DataEventFilter, arg2: Callable[[{q}{t}Subscriber, "
        "{q}{t}DataEvent], None]) -> pydaxcpp.ps.Subscription".format(q=q, t=st.name))
    publish = getattr(SUB, st.name + "InstancePublisher").publish.__doc__
    assert publish.startswith("publish(self: {q}{t}InstancePublisher, arg0: {q}{t}, arg1: datetime.timedelta) -> None"
                              .format(q=q, t=st.name))


def test_both_modules_share_one_interpreter():
    import ModBrixlcsif
    import ModToskstubif
    lcs, stub = ModBrixlcsif.BRIXLcsif, ModToskstubif.Toskstubif
    assert stub.VectortoskstubifAltAz is not lcs.VectorbrixlcsifPsMeasurements
    assert lcs.PsMeasurements.staticCreateDataEntity.__doc__.startswith(
        "staticCreateDataEntity(arg0: pydaxcpp.Dax)")
    assert stub.AltAz.staticCreateDataEntity.__doc__.startswith("staticCreateDataEntity(arg0: pydaxcpp.Dax)")
