"""GIL-deadlock probes of the command clients and Python services. Each probe runs in a child
interpreter with a time limit, so a deadlock fails the test instead of hanging it."""
import os
import textwrap

from brix_pytest import run_python

PRELUDE = textwrap.dedent("""
    import concurrent.futures, datetime, os, subprocess, sys, threading
    sys.path.insert(0, %r)
    import pydaxcpp
    from ModBrixlcsif import BRIXLcsif
    from brix_pytest import free_port
    from rr_support import WAIT_S, cpp_service_peer, get_client, reply_time, zpb_server, zpb_uri
""" % os.path.dirname(os.path.abspath(__file__)))


def run(body):
    out = run_python(PRELUDE + textwrap.dedent(body), timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip().endswith("DONE"), out.stdout + out.stderr


def test_registering_a_listener_while_another_one_blocks():
    # The running listener waits for the timer thread, which needs the GIL the main thread
    # would hold if registering kept it while waiting for the client's listener lock.
    run("""
        port = free_port()
        client = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmds"))
        inside, release = threading.Event(), threading.Event()
        def blocking(connected):
            if connected:
                inside.set()
                release.wait(WAIT_S)
        first = client.registerConnectionListener(blocking)
        peer = cpp_service_peer(port)
        assert inside.wait(WAIT_S)
        threading.Timer(0.3, release.set).start()
        second = client.registerConnectionListener(lambda connected: None)
        assert release.is_set()
        # Dropping a registration waits alike for a running listener.
        inside.clear(); release.clear()
        del first, second
        peer.kill()
        print("DONE")
    """)


def test_a_python_service_calls_its_own_server_through_a_client():
    run("""
        port = free_port()
        server = zpb_server(port)
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=2)

        class Sa:
            def RPC_SetPower(self, on):
                return not on

        class Ps:
            def __init__(self):
                self.sa = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmds"), [reply_time(WAIT_S)])
            def RPC_SetPower(self, on):
                # On a thread of the pool: the client call lets the GIL go for the SaCmds
                # service, which runs on the server's thread.
                return pool.submit(lambda: self.sa.RPC_SetPower(on))

        BRIXLcsif.SaCmds.SaCmdsSyncService.registerService(server, "/SaCmds", Sa())
        BRIXLcsif.PsCmds.PsCmdsAsyncService.registerService(server, "/PsCmds", Ps())
        ps = get_client("PsCmds", "Sync", zpb_uri(port, "PsCmds"), [reply_time(WAIT_S)])
        assert ps.RPC_SetPower(True) is False
        assert ps.RPC_SetPower(False) is True
        # Dropping the server joins its thread, which may wait for the GIL.
        del server
        pool.shutdown()
        print("DONE")
    """)
