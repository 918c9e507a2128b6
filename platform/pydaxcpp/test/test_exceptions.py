"""The middleware's exception family as Python sees it: the most derived class wins, every
class is a RuntimeError; other standard exceptions keep pybind11's translation."""

import pytest

import _pydaxcpp_testing as testing
import pydaxcpp

FAMILY = ["TimeoutException", "IllegalStateException", "HashMismatchException", "DataEntityNullException",
          "UnhandledRemoteException"]


@pytest.mark.parametrize("kind", ["DaxException"] + FAMILY)
def test_each_middleware_exception_arrives_as_its_own_class(kind):
    with pytest.raises(getattr(pydaxcpp, kind)) as raised:
        testing.throwException(kind, "text of " + kind)
    assert type(raised.value) is getattr(pydaxcpp, kind)
    assert str(raised.value) == "text of " + kind
    assert isinstance(raised.value, pydaxcpp.DaxException) and isinstance(raised.value, RuntimeError)


def test_the_family_tree():
    assert pydaxcpp.DaxException.__bases__ == (RuntimeError,)
    for kind in FAMILY:
        assert getattr(pydaxcpp, kind).__bases__ == (pydaxcpp.DaxException,)
        assert getattr(pydaxcpp, kind).__module__ == "pydaxcpp"


@pytest.mark.parametrize("kind, python_type", [("runtime_error", RuntimeError), ("invalid_argument", ValueError),
                                               ("out_of_range", IndexError)])
def test_standard_exceptions_keep_the_default_translation(kind, python_type):
    with pytest.raises(python_type, match="^plain$") as raised:
        testing.throwException(kind, "plain")
    assert type(raised.value) is python_type
