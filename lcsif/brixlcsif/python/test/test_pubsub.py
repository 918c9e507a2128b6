"""Publish/subscribe of the module's topic type across two processes, over the middleware
named by BRIX_PY_MIDDLEWARE ("zpb" or "dds"): a peer process publishes filled samples, this
process reads them every way the subscriber offers and checks every field. A publisher of this
process never runs this process's callbacks inside publish()."""
import datetime
import os
import threading

import pydaxcpp
import pytest
from brix_pytest import claim_dds_domain, free_port, wait_until

import topic_samples as ts

MIDDLEWARE = os.environ["BRIX_PY_MIDDLEWARE"]
ST = ts.struct()
CLS = ts.topic_class()
WAIT = datetime.timedelta(seconds=5)
SUB = ts.classes()


def topic_uri(name=ts.TOPIC):
    if MIDDLEWARE == "dds":
        claim_dds_domain()
        return "dds.ps:///PY_%s_%d" % (name, os.getpid())
    return "zpb.ps://127.0.0.1:%d/%s" % (free_port(), name)


@pytest.fixture(scope="module")
def uri():
    uri = topic_uri()
    with ts.publishing_peer(uri):
        yield uri


def subscriber(uri):
    return CLS.staticGetSubscriber(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})


def test_read_and_read_instance(uri):
    sub = subscriber(uri)
    got = []
    assert wait_until(lambda: got.extend(sub.read(0)) or len(got) >= 2, timeout=20)
    assert type(got) is list and all(type(s) is CLS for s in got)
    seeds = [ts.check(s, ST) for s in got]
    assert seeds == sorted(seeds)
    one = sub.read(1)
    assert type(one) is getattr(SUB, "Vector" + ts.model().package + ts.TOPIC) and len(one) <= 1
    destination = ts.fill(sub.createDataEntity(), ST, 0)
    if MIDDLEWARE == "dds":  # no key field: the DDS reader has no instance to look up
        with pytest.raises(RuntimeError, match="^Lookup instance key failed"):
            sub.readInstance(got[0])
    else:  # the queued subscribers hold no instance of a keyless topic
        assert sub.readInstance(got[0]) is None
        assert sub.readInstanceValue(got[0], destination) is False and ts.check(destination, ST) == 0
    sub.close()


def test_read_data_events(uri):
    sub = subscriber(uri)
    flt = CLS.staticGetDataEventFilter()
    events = []
    assert wait_until(lambda: events.extend(sub.readDataEvents(flt, 3, WAIT)) or events, timeout=20)
    assert type(events) is list
    for event in events:
        assert event.hasValidData() and event.data is not None
        ts.check(event.getData(), ST)
        assert event.getSourceTimestamp() > 1.5e9 and type(event.state) is pydaxcpp.ps.InstanceState
    sub.close()


def test_poll_runs_the_callback_on_the_polling_thread(uri):
    sub = subscriber(uri)
    calls = []
    subscription = CLS.staticSubscribe(sub, CLS.staticGetDataEventFilter(),
                                       lambda s, e: calls.append((s, e, threading.get_ident())))
    assert wait_until(lambda: sub.poll(0, datetime.timedelta(milliseconds=200)) > 0, timeout=20)
    assert calls
    for s, e, thread in calls:
        assert s is sub and thread == threading.get_ident()
        ts.check(e.data, ST)
    subscription.close()
    sub.close()


def test_async_listener_and_notifier(uri):
    sub = subscriber(uri)
    events, notified = [], []
    listening = CLS.staticSubscribeAsync(sub, CLS.staticGetDataEventFilter(),
                                         lambda s, e: events.append((s, e, threading.get_ident())))
    assert wait_until(lambda: len(events) >= 3, timeout=20)
    listening.close()
    for s, e, thread in events:
        assert s is sub and thread != threading.get_ident()
        ts.check(e.data, ST)
    notifying = CLS.staticSubscribeAsyncNotifier(sub, CLS.staticGetDataEventFilter(), notified.append)
    assert wait_until(lambda: len(notified) >= 2, timeout=20)
    notifying.close()
    assert all(s is sub for s in notified)
    with pytest.raises(TypeError):
        CLS.staticSubscribeAsyncNotifier(sub, CLS.staticGetDataEventFilter(), None)
    sub.close()


def test_publish_returns_while_a_callback_of_this_process_waits_for_it():
    """A callback that waits for the thread that published: publish() runs no callback, so it
    returns and the main thread's event releases the callback on the middleware's thread."""
    uri = topic_uri(ts.TOPIC + "_self")
    factory = pydaxcpp.loadDaxForUri(uri)
    sub = subscriber(uri)
    entered, published = threading.Event(), threading.Event()
    outcome = []  # the callback's thread, released in time

    def callback(s, e):
        if not entered.is_set():
            entered.set()
            outcome.append((threading.get_ident(), published.wait(30)))

    # Subscribed before the publisher exists, so no sample is handed over by staticSubscribeAsync.
    subscription = CLS.staticSubscribeAsync(sub, CLS.staticGetDataEventFilter(), callback)
    pub = CLS.staticGetPublisher(factory, pydaxcpp.Uri(uri), [], {})
    sample = ts.fill(pub.createDataEntity(), ST, 1)

    def publish_once():
        pub.publish(sample, datetime.timedelta(seconds=1))
        return entered.is_set()

    assert wait_until(publish_once, timeout=60)
    published.set()
    assert wait_until(lambda: outcome, timeout=60)
    thread, released = outcome[0]
    assert thread != threading.get_ident()
    assert released, "the callback's wait expired before publish() returned"
    subscription.close()
    pub.close()
    sub.close()


def test_most_recent_values(uri):
    mrv = CLS.staticGetMrvSubscriber(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})
    got = []
    assert wait_until(lambda: got.extend(mrv.readMostRecent(datetime.timedelta(milliseconds=200))) or got, timeout=20)
    first = ts.check(got[0], ST)
    assert wait_until(lambda: ts.check(mrv.readMostRecent(0.2)[0], ST) > first, timeout=20)
    mrv.close()


def test_loans(uri):
    sub = subscriber(uri)
    loans = []
    assert wait_until(lambda: loans.append(sub.loanedRead()) or loans[-1] is not None, timeout=20)
    loan = loans[-1]
    view = loan.getData()
    seed = ts.check(view, ST)
    loan.close()
    assert ts.check(view, ST) == seed  # the view keeps the loan
    with pytest.raises(pydaxcpp.IllegalStateException):
        loan.getData()
    sub.close()


REFUSED = ("A DDS entity cannot be made inside a DDS callback of its participant: make entities outside the "
           "callback. Uri: ")
CALLBACK_ACTIONS = {
    # name: (what the callback does with the entities, what it raised)
    "makes_a_publisher": (lambda e, own: CLS.staticGetPublisher(e["factory"], e["uri_d"], [], {}), REFUSED),
    "makes_a_subscriber": (lambda e, own: CLS.staticGetSubscriber(e["factory"], e["uri_d"], [], {}), REFUSED),
    "closes_another_topics_publisher": (lambda e, own: e["publisher_b"].close(), None),
    "closes_another_topics_subscriber": (lambda e, own: e["subscriber_c"].close(), None),
    "closes_its_own_subscriber": (lambda e, own: own.close(), None),
}


@pytest.mark.skipif(MIDDLEWARE != "dds", reason="DDS callbacks run on the participant's listener thread")
@pytest.mark.parametrize("kind", ["listener", "notifier"])
@pytest.mark.parametrize("action", sorted(CALLBACK_ACTIONS))
def test_a_dds_callback_closes_entities_and_is_refused_new_ones(action, kind):
    """Making an entity of the callback's own participant fails at once; closing one works; the
    participant goes on delivering to its other readers either way."""
    base = "PY_CB_%s_%s_%d" % (action, kind, os.getpid())
    uri = {t: topic_uri("%s_%s" % (base, t)) for t in "ABCDW"}
    factory = pydaxcpp.loadDaxForUri(uri["A"])

    def make(get, topic):
        return get(factory, pydaxcpp.Uri(uri[topic]), [], {})

    subject, witness = make(CLS.staticGetSubscriber, "A"), make(CLS.staticGetSubscriber, "W")
    publisher_a, publisher_w = make(CLS.staticGetPublisher, "A"), make(CLS.staticGetPublisher, "W")
    entities = {"factory": factory, "uri_d": pydaxcpp.Uri(uri["D"]),
                "publisher_b": make(CLS.staticGetPublisher, "B"), "subscriber_c": make(CLS.staticGetSubscriber, "C")}
    run, refused = CALLBACK_ACTIONS[action]
    outcome = []

    def act(own):
        if outcome:
            return
        try:
            run(entities, own)
            outcome.append("nothing raised")
        except pydaxcpp.IllegalStateException as e:
            outcome.append(str(e))

    if kind == "listener":
        subscription = CLS.staticSubscribeAsync(subject, CLS.staticGetDataEventFilter(), lambda s, e: act(s))
    else:
        subscription = CLS.staticSubscribeAsyncNotifier(subject, CLS.staticGetDataEventFilter(), act)
    sample = ts.fill(publisher_a.createDataEntity(), ST, 1)
    assert wait_until(lambda: publisher_a.publish(sample, WAIT) or outcome, timeout=60), "the callback did not finish"
    assert outcome == [refused + uri["D"] if refused else "nothing raised"]

    received = []
    assert wait_until(lambda: publisher_w.publish(sample, WAIT) or received.extend(witness.read(0)) or received,
                      timeout=60), "the participant delivers no more"
    if action == "closes_another_topics_publisher":
        with pytest.raises(pydaxcpp.IllegalStateException, match="^Entity closed Uri: " + uri["B"] + "$"):
            entities["publisher_b"].publish(sample, WAIT)
    if action == "closes_its_own_subscriber":
        with pytest.raises(pydaxcpp.IllegalStateException, match="^Entity closed Uri: " + uri["A"] + "$"):
            subject.read(0)
    subscription.close()
    for entity in (subject, witness, publisher_a, publisher_w, entities["publisher_b"], entities["subscriber_c"]):
        entity.close()
