"""Round trip of SaCmds RPC_SetPower over ZPB (TCP loopback, two processes) with either side
in Python, beside C++ on both sides, in the same run.

usage: rr_bench.py --peer ZPB_RR_PEER --client PY_RR_CLIENT [--calls N] [--rounds R]
Prints p50 and p99 in microseconds per pairing (the median over the rounds; each round
makes N calls per pairing, after a warm-up) and the ratio of each p50 to the C++ -> C++ p50. Needs stage/python and tests/python on PYTHONPATH.
"""
import argparse
import datetime
import os
import statistics
import subprocess
import sys
import time

import pydaxcpp
from ModBrixlcsif import BRIXLcsif
from brix_pytest import free_port, start_program, start_python
from bench_table import bench_row

SERVICE = """
import sys
import pydaxcpp
from ModBrixlcsif import BRIXLcsif

class Power:
    def RPC_SetPower(self, on):
        return on

uri = "zpb.rr://127.0.0.1:%s/SaCmds" % sys.argv[1]
server = pydaxcpp.loadDaxForUri(uri).getDax(pydaxcpp.Uri(uri)).createServer(pydaxcpp.Uri(uri), {})
BRIXLcsif.SaCmds.SaCmdsSyncService.registerService(server, "/SaCmds", Power())
print("READY", flush=True)
sys.stdin.read()
"""


def cpp_client(client, uri, calls):
    out = subprocess.run([client, "bench", uri, str(calls)], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    words = out.stdout.split()
    return float(words[1]), float(words[3])


def python_client(uri, calls):
    factory = pydaxcpp.loadDaxForUri(uri)
    client = BRIXLcsif.SaCmds.SaCmdsSync.staticGetClient(
        factory, pydaxcpp.Uri(uri), [pydaxcpp.rr.ReplyTime(datetime.timedelta(seconds=10))], {})
    client.asyncConnect().wait_for(datetime.timedelta(seconds=10))
    for _ in range(min(calls, 500)):
        client.RPC_SetPower(True)
    us = []
    for _ in range(calls):
        start = time.perf_counter_ns()
        client.RPC_SetPower(True)
        us.append((time.perf_counter_ns() - start) / 1000.0)
    us.sort()
    return us[len(us) // 2], us[len(us) * 99 // 100]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", required=True)
    parser.add_argument("--client", required=True)
    # Short rounds, the three pairings in turn: on a shared machine the load drifts, and each
    # pairing should see the same share of it.
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    figures = {"C++ -> C++": [], "Python -> C++": [], "C++ -> Python": []}
    cpp_port, py_port = free_port(), free_port()
    with start_program([args.peer, cpp_port]) as cpp_service, start_python(SERVICE, py_port) as py_service:
        cpp_service.expect("READY")
        py_service.expect("READY")
        cpp_uri = "zpb.rr://127.0.0.1:%d/SaCmds" % cpp_port
        py_uri = "zpb.rr://127.0.0.1:%d/SaCmds" % py_port
        for _ in range(args.rounds):
            figures["C++ -> C++"].append(cpp_client(args.client, cpp_uri, args.calls))
            figures["Python -> C++"].append(python_client(cpp_uri, args.calls))
            figures["C++ -> Python"].append(cpp_client(args.client, py_uri, args.calls))

    base = statistics.median(p50 for p50, _ in figures["C++ -> C++"])
    print("SaCmds RPC_SetPower round trip over ZPB, %d calls x %d rounds (median of rounds), load %.2f"
          % (args.calls, args.rounds, os.getloadavg()[0]))
    for name, rows in figures.items():
        p50 = statistics.median(r[0] for r in rows)
        p99 = statistics.median(r[1] for r in rows)
        print("  %-14s p50 %8.1f us   p99 %8.1f us   p50 / C++ p50 %.2f" % (name, p50, p99, p50 / base))
    for name in ("Python -> C++", "C++ -> Python"):
        ratios = [r[0] / c[0] for r, c in zip(figures[name], figures["C++ -> C++"])]
        bench_row("RPC_SetPower p50 over ZPB, %s vs C++ -> C++" % name,
                  "%.1f us" % statistics.median(r[0] for r in figures[name]), "%.1f us" % base,
                  statistics.median(ratios), "≤ 1.5", ratios)
    return 0


if __name__ == "__main__":
    sys.exit(main())
