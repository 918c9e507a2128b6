"""The middleware registry and the loading of middlewares."""

import os

import pytest

import brix_pytest
import pydaxcpp
from pydaxcpp import DaxException, QapFactory, Uri


def test_registry_is_one_object():
    assert QapFactory.getInstance() is QapFactory.getInstance()
    with pytest.raises(TypeError):
        QapFactory()


def test_load_register_get_unregister():
    factory = QapFactory.getInstance()
    dax = pydaxcpp.loadDax("zpb")
    assert isinstance(dax, pydaxcpp.Dax) and dax.getWord() == "zpb"
    factory.registerDax("pytest_zpb", dax)
    assert factory.isDaxRegistered("pytest_zpb")
    assert factory.getDax("pytest_zpb") is dax  # the same Python object while it lives
    factory.unregisterDax("pytest_zpb")
    assert not factory.isDaxRegistered("pytest_zpb")
    factory.unregisterDax("pytest_zpb")  # unknown names are ignored
    del dax  # the last reference: the middleware object goes (its threads joined)


def test_load_for_uri_registers_under_the_scheme_name():
    factory = pydaxcpp.loadDaxForUri("zpb.ps://127.0.0.1:1/topic")
    assert factory is QapFactory.getInstance()
    assert factory.isDaxRegistered("zpb")
    assert factory.getDax(Uri("zpb.rr://127.0.0.1:1/service")).getWord() == "zpb"
    assert pydaxcpp.loadDaxForUri("zpb.ps://127.0.0.1:2/other", {}) is factory  # loaded once


@pytest.mark.parametrize("uri, name", [("opc.rr://h:4840/#x", "opc"), ("zpb.ps://h:1/t", "zpb"),
                                       ("dds.ps:///topic", "dds"), ("rec://h/x", "rec")])
def test_middleware_name_is_the_scheme_up_to_the_first_dot(uri, name):
    assert QapFactory.middlewareName(Uri(uri)) == name


def test_errors_are_dax_exceptions_with_the_core_texts():
    factory = QapFactory.getInstance()
    with pytest.raises(DaxException, match="^No middleware registered under name: nothing$"):
        factory.getDax("nothing")
    with pytest.raises(DaxException, match="^Invalid middleware word: no word$"):
        pydaxcpp.loadDax("no word")
    with pytest.raises(DaxException) as raised:
        pydaxcpp.loadDax("nothing")
    plugin = os.path.join(os.environ["BRIX_STAGE"], "lib", "libdax-nothing.so.0.2")
    assert str(raised.value).startswith("Cannot load middleware plug-in %s: " % plugin)
    with pytest.raises(DaxException, match="^Invalid middleware name: a-b$"):
        factory.registerDax("a-b", pydaxcpp.loadDax("zpb"))
    with pytest.raises(DaxException, match="^Cannot register a null middleware under name: empty$"):
        factory.registerDax("empty", None)
    with pytest.raises(ValueError, match='^invalid URI "zpb.ps://h:port/x": bad authority$'):
        pydaxcpp.loadDaxForUri("zpb.ps://h:port/x")
    with pytest.raises(TypeError):
        pydaxcpp.loadDax("zpb", {"key": 1})  # properties are str -> str


def test_a_server_is_made_and_dropped():
    dax = pydaxcpp.loadDax("zpb")
    server = dax.createServer(Uri("zpb.rr://127.0.0.1:%d/service" % brix_pytest.free_port()), {})
    assert isinstance(server, pydaxcpp.rr.Server)
    del server  # joins the server's socket thread with the GIL released
    with pytest.raises(TypeError):
        pydaxcpp.rr.Server()


def test_a_middleware_that_serves_no_requests_refuses_a_server():
    with pytest.raises(DaxException, match="^Middleware opcua does not serve requests: opc.rr://127.0.0.1:1/x$"):
        pydaxcpp.loadDax("opcua").createServer(Uri("opc.rr://127.0.0.1:1/x"), {})


def test_middleware_objects_have_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined"):
        pydaxcpp.Dax()


@pytest.mark.parametrize("word, key, value", [("zpb", "zpb.ps.slowJoinerDelayMs", "250ms"),
                                              ("opcua", "opc.ps.usePollSubscriber", "yes"),
                                              ("dds", "dds.domain_id", "233")])
def test_a_bad_property_value_fails_the_loading_with_its_key_and_value(word, key, value):
    with pytest.raises(DaxException) as raised:
        pydaxcpp.loadDax(word, {key: value})
    assert str(raised.value) == 'invalid value for DAX property "%s": %s' % (key, value)
    assert pydaxcpp.loadDax(word, {key.upper(): value}).getWord() == word  # keys are case-sensitive
