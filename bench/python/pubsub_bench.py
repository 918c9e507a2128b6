"""Publish -> read throughput of SaMeasurements_fast over ZPB (TCP loopback, two processes)
between two Python processes, beside the C++ binding doing the same (zpb_bench) in the same
run, and the cost of reading all 119 fields of a sample from Python.

usage: pubsub_bench.py --zpb-bench ZPB_BENCH [--samples N] [--rounds R] [--reads N]
Python sides speak zpb_bench's peer protocol ("ready", warm-up samples of sequence 0 every
5 ms, "burst <n>" -> samples 1..n at full speed, "sent <n> <seconds>", "quit"), so a C++
publisher can feed the Python subscriber too. Needs stage/python and tests/python on
PYTHONPATH.
"""
import argparse
import datetime
import math
import os
import re
import select
import statistics
import subprocess
import sys
import time

import pydaxcpp
from ModBrixlcsif import BRIXLcsif
from brix_pytest import free_port, start_program
from bench_table import bench_row

TOPIC = "zpb.ps://127.0.0.1:%d/SaMeasurements_fast"
SEQUENCE = "Implementations_fb_main_sa_sttlm_ltappliedforcetimestamp"

def filled(sample):
    """Every field set, arrays to their declared size: a ZPB sample is sent only when all are set."""
    for name in [n for n in dir(sample) if n.startswith("set")]:
        value = getattr(sample, "get" + name[3:])()
        shape = getattr(sample, "get" + name[3:] + "Shape", None)
        if shape is not None:
            value = type(value)([0] * math.prod(shape()))
        getattr(sample, name)(value)
    return sample


def python_publisher(uri):
    """The publishing peer (zpb_bench's peer protocol on stdin/stdout)."""
    publisher = BRIXLcsif.SaMeasurements_fast.staticGetPublisher(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [],
                                                                 {})
    sample = filled(publisher.createDataEntity())
    timeout = datetime.timedelta(seconds=1)
    set_sequence, publish = getattr(sample, "set" + SEQUENCE), publisher.publish
    print("ready", flush=True)
    while not select.select([sys.stdin], [], [], 0.005)[0]:
        set_sequence(0)
        publish(sample, timeout)
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == "quit":
            break
        count = int(words[1])
        start = time.monotonic()
        for i in range(1, count + 1):
            set_sequence(i)
            publish(sample, timeout)
        print("sent", count, time.monotonic() - start, flush=True)
    publisher.close()


def python_subscriber(port):
    uri = TOPIC % port
    sub = BRIXLcsif.SaMeasurements_fast.staticGetSubscriber(pydaxcpp.loadDaxForUri(uri), pydaxcpp.Uri(uri), [], {})
    everything = BRIXLcsif.SaMeasurements_fast.staticGetDataEventFilter()
    now, wait = datetime.timedelta(0), datetime.timedelta(milliseconds=100)

    def read():
        events = sub.readDataEvents(everything, 4096, now) or sub.readDataEvents(everything, 1, wait)
        return [getattr(e.data, "get" + SEQUENCE)() for e in events if e.hasValidData()]

    return read


def throughput(publisher, port, samples):
    """Samples per second from the first to the last sample received by the Python subscriber (as
    zpb_bench counts), the number received, and the publisher's own rate."""
    read = python_subscriber(port)
    deadline = time.monotonic() + 10
    while not read():
        if time.monotonic() > deadline:
            raise RuntimeError("no sample reached the subscriber")
    publisher.send("burst %d" % samples)
    received, first, last = 0, None, None
    give_up = time.monotonic() + 120
    while time.monotonic() < give_up:
        sequences = read()
        now = time.monotonic()
        if received and now - last > 1.0:
            break
        done = False
        for s in sequences:
            if s == 0:
                continue
            received += 1
            first = first or now
            last = now
            done = done or s == samples
        if done:
            break
    sent_seconds = float(publisher.expect("sent").split()[2])
    publisher.send("quit")
    return received / (last - first) if received > 1 else 0.0, received, samples / sent_seconds


def cpp_throughput(zpb_bench, port, samples):
    """The C++ binding on both sides (zpb_bench's ZPB publisher and subscriber peers): samples
    received per second from the burst's start until the subscriber's count stops growing."""
    with start_program([zpb_bench, "peer", "zpb-pub", port]) as publisher:
        publisher.expect("ready")
        with start_program([zpb_bench, "peer", "zpb-sub", port]) as subscriber:
            subscriber.expect("ready")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:  # until warm-up samples arrive
                subscriber.send("report")
                if int(subscriber.expect("got").split()[2]) > 0:
                    break
                time.sleep(0.05)
            subscriber.send("reset")
            subscriber.expect("ok")
            start = time.monotonic()
            publisher.send("burst %d" % samples)
            received, last, changed = 0, start, start
            while time.monotonic() - changed < 1.0 and received < samples:
                time.sleep(0.005)
                subscriber.send("report")
                got = int(subscriber.expect("got").split()[1])
                if got != received:
                    received, last, changed = got, time.monotonic(), time.monotonic()
            publisher.expect("sent")
            publisher.send("quit")
            subscriber.send("quit")
    return received / (last - start) if received else 0.0, received


def field_read_cost(reads):
    """Microseconds to read all 119 fields of a sample (getters only), and per getter."""
    dax = pydaxcpp.loadDax("zpb")
    sample = filled(BRIXLcsif.SaMeasurements_fast.staticCreateDataEntity(dax))
    getters = [getattr(sample, n) for n in dir(sample) if n.startswith("get") and not n.endswith("Shape")]
    assert len(getters) == 119
    start = time.perf_counter()
    for _ in range(reads):
        for g in getters:
            g()
    total = (time.perf_counter() - start) * 1e6 / reads
    return total, total / len(getters)


def main():
    if sys.argv[1:2] == ["publisher"]:
        return python_publisher(sys.argv[2])
    parser = argparse.ArgumentParser()
    parser.add_argument("--zpb-bench", required=True)
    parser.add_argument("--samples", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--reads", type=int, default=20000)
    args = parser.parse_args()
    rates = {"python -> python": [], "c++ -> python": [], "c++ -> c++": []}
    for round_ in range(args.rounds):
        for pairing in rates:
            port = free_port()
            if pairing == "c++ -> c++":
                (rate, received), send_rate = cpp_throughput(args.zpb_bench, port, args.samples), 0.0
            else:
                peer = (start_program([sys.executable, os.path.abspath(__file__), "publisher", TOPIC % port])
                        if pairing.startswith("python")
                        else start_program([args.zpb_bench, "peer", "zpb-pub", port]))
                with peer:
                    peer.expect("ready")
                    rate, received, send_rate = throughput(peer, port, args.samples)
            rates[pairing].append(rate)
            print("  round %d %-16s: %d of %d samples, %.0f samples/s (published at %.0f/s)"
                  % (round_ + 1, pairing, received, args.samples, rate, send_rate), flush=True)
    median = {k: statistics.median(v) for k, v in rates.items()}
    print("pubsub SaMeasurements_fast throughput (median of %d): python->python %.0f/s, c++->python %.0f/s, "
          "c++->c++ %.0f/s, ratio python/c++ %.2f (target >= 0.50)"
          % (args.rounds, median["python -> python"], median["c++ -> python"], median["c++ -> c++"],
             median["python -> python"] / median["c++ -> c++"] if median["c++ -> c++"] else 0.0))
    total, each = field_read_cost(args.reads)
    print("reading all 119 fields of an SaMeasurements_fast sample from Python: %.1f us (%.2f us per getter)"
          % (total, each))
    ratios = [p / c for p, c in zip(rates["python -> python"], rates["c++ -> c++"]) if c]
    bench_row("Python pub/sub SaMeasurements_fast received/s (python->python vs C++)",
              "%.0f/s" % median["python -> python"], "%.0f/s" % median["c++ -> c++"],
              statistics.median(ratios) if ratios else 0.0, "≥ 0.5", ratios)


if __name__ == "__main__":
    main()
