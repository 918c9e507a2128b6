"""The shared-vector classes: built from iterables with the scalar conversion rules of their
element type, read-only sequences, and never made implicitly from a list."""

import pytest

import _pydaxcpp_testing as testing
import pydaxcpp

# class name, values that convert (given -> read back), elements that are refused
CASES = [
    ("SharedVectorBool", [True, False, 0, 1.5], [True, False, False, True], ["x"]),
    ("SharedVectorUInt16", [0, 65535, True], [0, 65535, 1], [-1, 65536, 1.0, "1"]),
    ("SharedVectorInt32", [-2**31, 2**31 - 1], [-2**31, 2**31 - 1], [2**31, 0.5, None]),
    ("SharedVectorUInt32", [0, 2**32 - 1], [0, 2**32 - 1], [-1, 2**32, 2.0]),
    ("SharedVectorFloat", [0.5, 2, -1.25], [0.5, 2.0, -1.25], ["1.0", None]),
    ("SharedVectorDouble", [0.1, 3, True], [0.1, 3.0, 1.0], ["x", None, [1.0]]),
]


@pytest.mark.parametrize("name, given, expected, refused", CASES)
def test_construction_and_reading(name, given, expected, refused):
    cls = getattr(pydaxcpp, name)
    for source in (given, tuple(given), iter(given), (x for x in given)):
        v = cls(source)
        assert len(v) == len(expected) and list(v) == expected and v.tolist() == expected
    v = cls(given)
    assert v[0] == expected[0] and v[-1] == expected[-1] and v[len(expected) - 1] == expected[-1]
    assert v[1:] == expected[1:] and v[::-1] == expected[::-1] and v[5:9] == []
    for index in (len(expected), -len(expected) - 1):
        with pytest.raises(IndexError, match="^%s index out of range$" % name):
            v[index]
    assert v == cls(given) and v != cls(given[:-1]) and v != expected  # no equality with a list
    assert repr(v) == "%s(%r)" % (name, expected)
    assert len(cls([])) == 0 and list(cls(range(0))) == []


@pytest.mark.parametrize("name, given, expected, refused", CASES)
def test_elements_out_of_the_type_are_refused(name, given, expected, refused):
    cls = getattr(pydaxcpp, name)
    for bad in refused:
        with pytest.raises(TypeError, match=r"^%s: element 1 \(.*\) is not " % name):
            cls([given[0], bad])
    with pytest.raises(TypeError):
        cls(5)  # not iterable


@pytest.mark.parametrize("name, given, expected, refused", CASES)
def test_only_the_class_is_taken_where_a_vector_is_expected(name, given, expected, refused):
    cls = getattr(pydaxcpp, name)
    identity = getattr(testing, "identity" + name)
    assert list(identity(cls(given))) == expected
    with pytest.raises(TypeError, match="incompatible function arguments"):
        identity(list(given))
    other = pydaxcpp.SharedVectorInt32 if name != "SharedVectorInt32" else pydaxcpp.SharedVectorDouble
    with pytest.raises(TypeError, match="incompatible function arguments"):
        identity(other([1]))


def test_vectors_are_read_only_and_unhashable():
    v = pydaxcpp.SharedVectorDouble([1.0])
    with pytest.raises(TypeError):
        v[0] = 2.0
    with pytest.raises(TypeError):
        hash(v)
