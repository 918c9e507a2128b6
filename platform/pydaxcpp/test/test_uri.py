"""pydaxcpp.Uri: components, equality, errors."""

import pytest

from pydaxcpp import Uri


@pytest.mark.parametrize("text, scheme, authority, host, port, path, fragment", [
    ("zpb.ps://127.0.0.1:5555/ALTAZ", "zpb.ps", "127.0.0.1:5555", "127.0.0.1", "5555", "/ALTAZ", ""),
    ("opc.rr://lcs:4840/#ns=4;s=A#ns=4;s=B", "opc.rr", "lcs:4840", "lcs", "4840", "/", "ns=4;s=A#ns=4;s=B"),
    ("dds.ps:///topic", "dds.ps", "", "", "", "/topic", ""),
])
def test_components(text, scheme, authority, host, port, path, fragment):
    uri = Uri(text)
    assert (uri.string(), str(uri), uri.scheme(), uri.authority(), uri.host(), uri.port(), uri.path(),
            uri.fragment()) == (text, text, scheme, authority, host, port, path, fragment)
    assert repr(uri) == "Uri(%r)" % text


def test_equality_and_hash_follow_the_text():
    assert Uri("zpb.ps://h:1/a") == Uri("zpb.ps://h:1/a")
    assert Uri("zpb.ps://h:1/a") != Uri("zpb.ps://h:1/b")
    assert Uri("zpb.ps://h:1/a") != "zpb.ps://h:1/a"
    assert len({Uri("zpb.ps://h:1/a"), Uri("zpb.ps://h:1/a")}) == 1


@pytest.mark.parametrize("text, reason", [("zpb.ps://h:port/x", "bad authority"), ("zpb.ps://[::1/x", "")])
def test_a_malformed_text_raises_value_error(text, reason):
    with pytest.raises(ValueError) as raised:
        Uri(text)
    assert str(raised.value).startswith('invalid URI "%s": %s' % (text, reason))


def test_only_a_str_makes_a_uri():
    with pytest.raises(TypeError):
        Uri(5)
