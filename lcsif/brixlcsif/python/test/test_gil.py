"""Calls that wait for a middleware thread release the GIL: each probe blocks a Python
callback on that thread (it waits for an event, then needs the GIL to go on) while the main
thread makes the call; the call must finish soon after the event is set. With the GIL kept,
the callback could not continue and the call would stall until the middleware's own bound
(5 s for the ZPB poller) or deadlock."""
import datetime
import threading
import time

import pydaxcpp
import pytest
from brix_pytest import free_port

import topic_samples as ts

CLS = ts.topic_class()
BOUND = 3.0  # seconds; the callback is released after 0.5 s


@pytest.fixture(scope="module")
def uri():
    uri = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    with ts.publishing_peer(uri):
        yield uri


def factory(uri):
    return pydaxcpp.loadDaxForUri(uri)


def blocked_callback(sub):
    """An async subscription whose callback is now blocked on the delivering thread; it is
    released 0.5 s later from another thread."""
    entered, release = threading.Event(), threading.Event()

    def callback(subscriber, event):
        # Samples already queued are handed over by staticSubscribeAsync itself, on this thread.
        if not release.is_set() and threading.current_thread() is not threading.main_thread():
            entered.set()
            release.wait(10)

    subscription = CLS.staticSubscribeAsync(sub, CLS.staticGetDataEventFilter(), callback)
    assert entered.wait(20), "no sample reached the callback"
    threading.Timer(0.5, release.set).start()
    return subscription


def finishes_in_bound(call):
    start = time.monotonic()
    result = call()
    assert time.monotonic() - start < BOUND
    return result


def test_subscriber_close(uri):
    sub = CLS.staticGetSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    subscription = blocked_callback(sub)
    finishes_in_bound(sub.close)
    subscription.close()


def test_factory_while_a_callback_of_another_subscriber_waits(uri):
    sub = CLS.staticGetSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    subscription = blocked_callback(sub)
    other = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    publisher = finishes_in_bound(lambda: CLS.staticGetPublisher(factory(other), pydaxcpp.Uri(other), [], {}))
    publisher.close()
    subscription.close()
    sub.close()


def test_subscribe_and_subscription_close_while_the_callback_runs(uri):
    sub = CLS.staticGetSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    subscription = blocked_callback(sub)
    second = finishes_in_bound(lambda: CLS.staticSubscribeAsyncNotifier(sub, CLS.staticGetDataEventFilter(),
                                                                        lambda s: None))
    second.close()
    subscription.close()
    subscription = blocked_callback(sub)
    finishes_in_bound(subscription.close)
    sub.close()


def test_mrv_close_publisher_close_and_drop_while_a_callback_waits(uri):
    sub = CLS.staticGetSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    mrv = CLS.staticGetMrvSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    subscription = blocked_callback(sub)
    finishes_in_bound(mrv.close)
    other = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    closed = CLS.staticGetPublisher(factory(other), pydaxcpp.Uri(other), [], {})
    other = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    publisher = CLS.staticGetPublisher(factory(other), pydaxcpp.Uri(other), [], {})
    subscription.close()
    subscription = blocked_callback(sub)
    finishes_in_bound(closed.close)
    subscription.close()
    subscription = blocked_callback(sub)

    def drop():
        nonlocal publisher
        publisher = None  # destroyed without close: unregisters from the poller

    finishes_in_bound(drop)
    subscription.close()
    sub.close()


def test_waiting_reads_let_other_threads_run(uri):
    sub = CLS.staticGetSubscriber(factory(uri), pydaxcpp.Uri(uri), [], {})
    sub.read(0)
    quiet = "zpb.ps://127.0.0.1:%d/%s" % (free_port(), ts.TOPIC)
    idle = CLS.staticGetSubscriber(factory(quiet), pydaxcpp.Uri(quiet), [], {})
    idle_mrv = CLS.staticGetMrvSubscriber(factory(quiet), pydaxcpp.Uri(quiet), [], {})
    ticks = []
    stop = threading.Event()
    counter = threading.Thread(target=lambda: [ticks.append(time.monotonic()) or time.sleep(0.01)
                                               for _ in iter(stop.is_set, True)])
    counter.start()
    try:
        for wait in (lambda: idle.readDataEvents(CLS.staticGetDataEventFilter(), 1, datetime.timedelta(seconds=0.5)),
                     lambda: idle.poll(1, datetime.timedelta(seconds=0.5)),
                     lambda: idle_mrv.readMostRecent(datetime.timedelta(seconds=0.5))):
            start = time.monotonic()
            wait()
            end = time.monotonic()
            # The other thread ran inside the wait: with the GIL held it could run only at its edges.
            assert any(start + 0.1 < t < end - 0.1 for t in ticks), (start, end, ticks[-5:])
    finally:
        stop.set()
        counter.join(5)
    idle_mrv.close()
    idle.close()
    sub.close()
