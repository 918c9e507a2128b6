"""Whole-process behaviour, each in its own interpreter: exit with live entities and a flooding
asynchronous subscription, and the one line a raising callback leaves on stderr."""
from brix_pytest import free_port, run_python

import topic_samples as ts

SUBJECT = """
import sys, threading, time
import pydaxcpp
import topic_samples as ts
from brix_pytest import wait_until
uri = sys.argv[1]
cls = ts.topic_class()
factory = pydaxcpp.loadDaxForUri(uri)
sub = cls.staticGetSubscriber(factory, pydaxcpp.Uri(uri), [], {{}})
count = []
def listener(s, e):
    count.append(e.data)
    {body}
keep = cls.staticSubscribeAsync(sub, cls.staticGetDataEventFilter(), listener)
other = "zpb.ps://127.0.0.1:%s/%s" % (sys.argv[2], ts.TOPIC)
publisher = cls.staticGetPublisher(factory, pydaxcpp.Uri(other), [], {{}})
wait_until(lambda: len(count) >= {samples})
print("received", len(count), flush=True)
"""


def flooded(body, samples):
    uri = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    with ts.publishing_peer(uri, period="0"):
        return run_python(SUBJECT.format(body=body, samples=samples), uri, free_port(), timeout=40)


def test_exit_with_a_flooding_async_subscription():
    done = flooded("time.sleep(0.001)", 50)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("received") and "terminate" not in done.stderr


def test_raising_listener_reports_one_line_per_sample():
    done = flooded("raise RuntimeError('boom')", 5)
    assert done.returncode == 0, done.stderr
    received = int(done.stdout.split()[1])
    lines = [line for line in done.stderr.splitlines() if line]
    reports = [line for line in lines if line == "Exception occured in listener: RuntimeError: boom"]
    assert received >= 5 and len(reports) >= received
    assert reports == lines, lines[:5]  # nothing else: no traceback, no source path
