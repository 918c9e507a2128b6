"""Peer of the publish/subscribe tests: publishes filled samples of the module's topic type
(seeds 1, 2, 3, ...) at the given URI every PERIOD seconds until stdin closes or LIMIT
seconds have passed. Prints "ready" once the publisher exists.

usage: peer_publisher.py URI PERIOD [LIMIT]
"""
import datetime
import sys
import threading
import time

import pydaxcpp

import topic_samples as ts


def main(uri, period, limit=60.0):
    factory = pydaxcpp.loadDaxForUri(uri)
    cls = ts.topic_class()
    st = ts.struct()
    publisher = cls.staticGetPublisher(factory, pydaxcpp.Uri(uri), [], {})
    print("ready", flush=True)
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    deadline = time.monotonic() + limit
    seed = 0
    while not stop.is_set() and time.monotonic() < deadline:
        seed += 1
        publisher.publish(ts.fill(publisher.createDataEntity(), st, seed), datetime.timedelta(seconds=1))
        if period > 0:
            stop.wait(period)
    publisher.close()


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]), *map(float, sys.argv[3:]))
