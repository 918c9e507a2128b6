"""The interpreter exits cleanly while native threads still hold Python objects: a registered
service that is being called, and a client whose connection listener is registered."""
import os
import textwrap

from brix_pytest import run_python

PRELUDE = textwrap.dedent("""
    import concurrent.futures, subprocess, sys, threading, time
    sys.path.insert(0, %r)
    import pydaxcpp
    from ModBrixlcsif import BRIXLcsif
    from brix_pytest import free_port
    from rr_support import WAIT_S, get_client, reply_time, zpb_server, zpb_uri
""" % os.path.dirname(os.path.abspath(__file__)))


def exits_cleanly(body):
    out = run_python(PRELUDE + textwrap.dedent(body), timeout=60)
    assert out.returncode == 0, out.stderr
    assert "terminate" not in out.stderr and "Fatal" not in out.stderr, out.stderr
    assert out.stdout.strip() == "END", out.stdout


def test_exit_with_a_registered_service_being_called():
    exits_cleanly("""
        port = free_port()
        server = zpb_server(port)

        class Slow:
            def RPC_SetPower(self, on):
                time.sleep(0.05)
                return on

        BRIXLcsif.SaCmds.SaCmdsSyncService.registerService(server, "/SaCmds", Slow())
        client = get_client("SaCmds", "Async", zpb_uri(port, "SaCmds"))
        futures = [client.RPC_SetPower(True) for _ in range(50)]  # still being served at exit
        assert futures[0].get() is True
        print("END")
    """)


def listened(reaction, ending):
    """A client whose listener (heard.set(), then `reaction`) hears it connect to a Python
    service of this process; then `ending`."""
    return textwrap.dedent("""
        port = free_port()
        # The listener comes first: ZPB tells only listeners registered before the connection.
        client = get_client("SaCmds", "Sync", zpb_uri(port, "SaCmds"), [reply_time(WAIT_S)])
        heard = threading.Event()
        def listener(connected):
            heard.set()
            %s
        registration = client.registerConnectionListener(listener)
        server = zpb_server(port)

        class Echo:
            def RPC_SetPower(self, on):
                return on

        BRIXLcsif.SaCmds.SaCmdsSyncService.registerService(server, "/SaCmds", Echo())
        assert heard.wait(WAIT_S)
        assert client.RPC_SetPower(True) is True
        %s
        print("END")
    """) % (reaction, ending)


def test_exit_with_a_client_whose_listener_is_registered():
    exits_cleanly(listened("pass", "pass"))


def test_a_failing_listener_is_reported_as_one_line():
    out = run_python(PRELUDE + listened('raise RuntimeError("boom")', "del registration, client"), timeout=60)
    assert out.returncode == 0, out.stderr
    lines = [l for l in out.stderr.splitlines() if "boom" in l]
    assert len(lines) == 1 and lines[0].endswith("RuntimeError: boom"), out.stderr
    assert "Traceback" not in out.stderr and ".py" not in out.stderr, out.stderr
