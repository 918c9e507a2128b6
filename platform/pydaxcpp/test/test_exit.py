"""Interpreter exit with live middleware objects and native threads that call into Python:
exit status 0 within a bound, no abort; after exit began, nothing calls into Python."""

import brix_pytest

BOUND = 30

FLOODING_CALLER = r"""
import sys
import _pydaxcpp_testing as testing
import pydaxcpp
factory = pydaxcpp.loadDaxForUri("zpb.rr://127.0.0.1:%s/svc" % sys.argv[1])
server = factory.getDax("zpb").createServer(pydaxcpp.Uri("zpb.rr://127.0.0.1:%s/svc" % sys.argv[1]), {})
calls = []
caller = testing.Caller(lambda n: calls.append(n))   # a native thread calling without pause
from brix_pytest import wait_until
wait_until(lambda: len(calls) >= 100)
print("flooding", flush=True)
# ends without stopping the caller, closing the server or unregistering the middleware
"""


def test_exit_with_a_flooding_native_caller_and_a_live_server():
    for _ in range(4):  # the race with finalisation is not hit on every run
        done = brix_pytest.run_python(FLOODING_CALLER, brix_pytest.free_port(), timeout=BOUND)
        assert (done.returncode, done.stdout, done.stderr) == (0, "flooding\n", "")


def test_a_python_error_in_a_call_is_one_line_without_traceback():
    code = r"""
import _pydaxcpp_testing as testing
def fail(n):
    raise ValueError("bad %d" % 0)
caller = testing.Caller(fail)
from brix_pytest import wait_until
wait_until(lambda: caller.errors() >= 3)
print(caller.lastError())
caller.stop()
"""
    done = brix_pytest.run_python(code, timeout=BOUND)
    assert (done.returncode, done.stdout, done.stderr) == (0, "ValueError: bad 0\n", "")


def test_a_none_callable_is_refused():
    done = brix_pytest.run_python("import _pydaxcpp_testing as t\ntry:\n  t.Caller(None)\nexcept TypeError as e:\n"
                                  "  print(e)", timeout=BOUND)
    assert (done.returncode, done.stdout) == (0, "callback must be callable\n")


DAEMONS_IN_NATIVE_CALLS = r"""
import threading
import _pydaxcpp_testing as testing

def call_native():
    while True:
        testing.releasedSleep(0.0002)   # the GIL released, as a wait on a middleware

for _ in range(4):
    threading.Thread(target=call_native, daemon=True).start()
print("calling", flush=True)
"""


def test_exit_while_daemon_threads_are_in_native_calls():
    for _ in range(4):
        done = brix_pytest.run_python(DAEMONS_IN_NATIVE_CALLS, timeout=BOUND)
        assert (done.returncode, done.stdout, done.stderr) == (0, "calling\n", "")
