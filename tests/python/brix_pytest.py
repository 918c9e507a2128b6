"""Shared helpers of the Python tests (on PYTHONPATH through CMake's brix_pytest).

Every wait here is bounded, and waits for a condition until a generous deadline, never for a
count of rounds or events; BRIX_TEST_TIME_SCALE (a number, default 1) stretches every
deadline for a slow run (scaled). Tests run in parallel: ports come from the kernel, DDS domains
are claimed with the lock files of platform/dds/testing/TestDomain.cpp, peers are
subprocesses of this interpreter that are killed when a test leaves them behind.
"""

import fcntl
import os
import queue
import socket
import subprocess
import sys
import threading
import time

PEER_TIMEOUT = 60.0
WAIT_TIMEOUT = 20.0

_domain_lock = None  # the claimed lock file stays open for the life of the process


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def claim_dds_domain():
    """The DDS domain id of this process (100..232), claimed like the C++ tests do, and set
    as DAX_DDS_DOMAIN_ID before DDS is loaded; a child that inherited one keeps it."""
    global _domain_lock
    given = os.environ.get("DAX_DDS_DOMAIN_ID")
    if given:
        return int(given)
    folder = os.environ.get("TMPDIR") or "/tmp"
    for domain in range(100, 233):
        path = os.path.join(folder, "brix-dds-domain-%d.lock" % domain)
        try:
            handle = open(path, "a+")
        except OSError:
            continue
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            handle.close()
            continue
        _domain_lock = handle
        os.environ["DAX_DDS_DOMAIN_ID"] = str(domain)
        return domain
    raise RuntimeError("No free DDS domain id from 100 to 232")


def scaled(seconds):
    """A deadline of `seconds` stretched by BRIX_TEST_TIME_SCALE for a slow run."""
    return seconds * float(os.environ.get("BRIX_TEST_TIME_SCALE") or 1)


def wait_until(predicate, timeout=WAIT_TIMEOUT, interval=0.01):
    """True as soon as predicate() is true, False once it stayed false for `timeout` seconds
    (scaled). The one way a test polls for a condition."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


def run_python(code, *args, timeout=PEER_TIMEOUT, env=None):
    """Runs `code` in a new interpreter (same executable, same environment plus `env`) and
    returns the CompletedProcess (text stdout/stderr); raises TimeoutExpired after killing it."""
    return subprocess.run([sys.executable, "-c", code, *map(str, args)], capture_output=True, text=True,
                          timeout=scaled(timeout), env=_environment(env))


class Peer:
    """A Python peer process. Lines of its stdout can be awaited (expect); leaving the `with`
    block kills it if it still runs. Use as: with start_python(code, port) as peer: ..."""

    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=env)
        self._lines = queue.Queue()
        self._stderr = []
        threading.Thread(target=self._pump, args=(self.process.stdout, self._lines.put), daemon=True).start()
        threading.Thread(target=self._pump, args=(self.process.stderr, self._stderr.append), daemon=True).start()

    @staticmethod
    def _pump(stream, sink):
        for line in stream:
            sink(line.rstrip("\n"))
        sink(None)  # end of output

    def expect(self, prefix="", timeout=PEER_TIMEOUT):
        """The next stdout line that starts with `prefix`; AssertionError on time-out (scaled) or end."""
        timeout = scaled(timeout)
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            try:
                line = self._lines.get(timeout=max(remaining, 0))
            except queue.Empty:
                raise AssertionError("peer: no line %r within %.1f s; stderr: %s" % (prefix, timeout, self.stderr()))
            if line is None:
                raise AssertionError("peer ended (status %s) before a line %r; stderr: %s"
                                     % (self.process.poll(), prefix, self.stderr()))
            if line.startswith(prefix):
                return line

    def send(self, line):
        """Writes one line to the peer's stdin."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait(self, timeout=PEER_TIMEOUT):
        """The exit status; kills the peer and raises TimeoutExpired after `timeout` (scaled)."""
        try:
            return self.process.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            self.kill()
            raise

    def stderr(self):
        return "\n".join(line for line in self._stderr if line is not None)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=PEER_TIMEOUT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass
        return False


def start_python(code, *args, env=None):
    """A Peer running `code` in a new interpreter with `args` as sys.argv[1:]."""
    return Peer([sys.executable, "-c", code, *map(str, args)], _environment(env))


def start_program(argv, env=None):
    """A Peer running a program (e.g. a C++ peer from $BRIX_STAGE/bin)."""
    return Peer([str(a) for a in argv], _environment(env))


def stage_path(*parts):
    """A path under the build's stage folder (BRIX_STAGE, set by brix_pytest)."""
    return os.path.join(os.environ["BRIX_STAGE"], *parts)


def lcs_sim_endpoint(timeout=30.0):
    """Endpoint URL ("opc.tcp://127.0.0.1:<port>") of the shared controller simulator (tests
    registered with brix_pytest(... LCS_SIM))."""
    path = os.environ["LCS_SIM_ENDPOINT_FILE"]
    if not wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout):
        raise AssertionError("no simulator endpoint in %s" % path)
    with open(path) as f:
        return f.read().strip()


def _environment(extra):
    env = dict(os.environ)
    if extra:
        env.update({k: str(v) for k, v in extra.items()})
    return env
