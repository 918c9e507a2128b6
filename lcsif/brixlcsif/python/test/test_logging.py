"""Where the middleware's log records go in a Python program, each case in its own interpreter:
to stderr, one line each, when nothing configured log4cplus; to the host's own appender when a
C++ host configured it before importing (_pydaxcpp_loghost stands for that host)."""
import os

import pytest
from brix_pytest import claim_dds_domain, free_port, run_python

import topic_samples as ts

SUBJECT = """
import datetime, sys, time
import _pydaxcpp_loghost
if sys.argv[3:] == ["host"]:
    _pydaxcpp_loghost.configure()
import pydaxcpp
import topic_samples as ts
uri = sys.argv[1]
cls = ts.topic_class()
sub = cls.staticGetSubscriber(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})
calls = []
def listener(s, e):
    calls.append(e)
    raise RuntimeError("boom")
subscription = cls.staticSubscribeAsync(sub, cls.staticGetDataEventFilter(), listener)
deadline = time.monotonic() + 30
while len(calls) < 2 and time.monotonic() < deadline:
    time.sleep(0.01)
subscription.close()  # the callbacks have returned, and been reported
sub.close()
other = "zpb.ps://127.0.0.1:%s/%s" % (sys.argv[2], ts.TOPIC)
publisher = cls.staticGetPublisher(pydaxcpp.loadDaxForUri(other), pydaxcpp.Uri(other), [], {})
try:
    publisher.publish(publisher.createDataEntity(), datetime.timedelta(milliseconds=-1))
except pydaxcpp.DaxException as e:
    print("refused:", e, flush=True)
print("calls", len(calls), flush=True)
print("appenders", ",".join(_pydaxcpp_loghost.appenders()), flush=True)
"""

DDS_CALLBACK = "ERROR daxDdsSubscriptionManager - Subscription callback raised: RuntimeError: boom"
ZPB_CALLBACK = "Exception occured in listener: RuntimeError: boom"  # the queue's own report
PUBLISH = "ERROR daxZpbPublisher - negative timeout given to publish"


def topic_uri(middleware):
    if middleware == "dds":
        claim_dds_domain()
        return "dds.ps:///PY_LOG_%s_%d" % (ts.TOPIC, os.getpid())
    return "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)


# middleware, whether a host configured log4cplus first, then for n callbacks that raised: the
# lines on stderr and the host's lines on stdout.
CASES = [
    ("dds", False, lambda n: [DDS_CALLBACK] * n + [PUBLISH], lambda n: []),
    ("zpb", False, lambda n: [ZPB_CALLBACK] * n + [PUBLISH], lambda n: []),
    ("dds", True, lambda n: [], lambda n: ["host: " + line for line in [DDS_CALLBACK] * n + [PUBLISH]]),
]


@pytest.mark.parametrize("middleware,host,stderr,host_lines", CASES, ids=["dds", "zpb", "dds_host_configured"])
def test_middleware_records(middleware, host, stderr, host_lines):
    uri = topic_uri(middleware)
    with ts.publishing_peer(uri):
        done = run_python(SUBJECT, uri, free_port(), "host" if host else "", timeout=90)
    assert done.returncode == 0, done.stderr
    out = done.stdout.splitlines()
    calls = int(out[-2].split()[1])
    assert calls >= 2, done.stderr
    assert "No appenders" not in done.stdout + done.stderr
    assert "Please initialize" not in done.stdout + done.stderr
    assert [line for line in done.stderr.splitlines() if line] == stderr(calls)
    assert [line for line in out if line.startswith("host: ")] == host_lines(calls)
    assert [line for line in out if line.startswith("refused:")] == ["refused: negative timeout given to publish"]
    assert out[-1] == "appenders " + ("host" if host else "pydaxcpp")
