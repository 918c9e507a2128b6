"""Samples of the topic types of an interface module (ModBrixlcsif or ModToskstubif), filled
and checked field by field from the interface description read through codegen's model, so no
test holds a field list of its own.

Environment (set by CMake): BRIX_PY_MODULE (module name), BRIX_PY_DESCRIPTION (its
description document), BRIX_PY_TOPIC (the topic type the round-trip tests use).
"""
import contextlib
import importlib
import os
import sys

import ifmodel
import pydaxcpp
from brix_pytest import start_program

MODULE = os.environ["BRIX_PY_MODULE"]
SUBMODULE = {"ModBrixlcsif": "BRIXLcsif", "ModToskstubif": "Toskstubif"}[MODULE]
TOPIC = os.environ["BRIX_PY_TOPIC"]
# The peer process that publishes filled samples (peer_publisher.py).
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer_publisher.py")

# Element type -> pydaxcpp's shared-vector class.
VECTOR_CLASS = {"boolean": "SharedVectorBool", "uint16_t": "SharedVectorUInt16", "int32_t": "SharedVectorInt32",
                "uint32_t": "SharedVectorUInt32", "float": "SharedVectorFloat", "double": "SharedVectorDouble"}
INT_RANGE = {"uint16_t": (0, 2 ** 16 - 1), "int32_t": (-2 ** 31, 2 ** 31 - 1), "uint32_t": (0, 2 ** 32 - 1),
             "uint64_t": (0, 2 ** 64 - 1)}


@contextlib.contextmanager
def publishing_peer(uri, period="0.02"):
    """A peer process publishing filled samples at uri (seeds 1, 2, ...) for the with block."""
    with start_program([sys.executable, PEER, uri, period]) as peer:
        peer.expect("ready")
        yield peer


def model():
    return ifmodel.load(os.environ["BRIX_PY_DESCRIPTION"])


def classes():
    """The submodule that holds the topic classes."""
    importlib.import_module(MODULE)
    return importlib.import_module(MODULE + "." + SUBMODULE)


def struct(name=TOPIC):
    return model().struct(name)


def topic_class(name=TOPIC):
    return getattr(classes(), name)


def vector(element_type, values):
    return getattr(pydaxcpp, VECTOR_CLASS[element_type])(values)


def element(field, seed, index=0):
    """A value that differs per seed, field and element and is exact in the field's type."""
    base = seed + field.position * 1000 + index
    if field.type == "boolean":
        return base % 2 == 1
    if field.type in ("float", "double"):
        return base + 0.5
    low, high = INT_RANGE[field.type]
    return low + base % (high - low + 1)


def expected(st, seed):
    return {f.name: [element(f, seed, i) for i in range(f.count)] if f.is_array else element(f, seed)
            for f in st.fields}


def fill(sample, st, seed):
    for f in st.fields:
        value = expected(st, seed)[f.name]
        getattr(sample, "set" + f.accessor)(vector(f.type, value) if f.is_array else value)
    return sample


def values(sample, st):
    out = {}
    for f in st.fields:
        value = getattr(sample, "get" + f.accessor)()
        out[f.name] = value.tolist() if f.is_array else value
    return out


def seed_of(sample, st):
    """The seed a filled sample was made with, read back from its first field."""
    first = st.fields[0]
    value = values(sample, st)[first.name]
    value = value[0] if first.is_array else value
    if first.type in ("float", "double"):
        return int(value - 0.5) - first.position * 1000
    return int(value - INT_RANGE[first.type][0]) - first.position * 1000


def check(sample, st):
    """The sample's seed; AssertionError unless every field holds the values of that seed."""
    seed = seed_of(sample, st)
    assert values(sample, st) == expected(st, seed), "sample of seed %d differs" % seed
    return seed
