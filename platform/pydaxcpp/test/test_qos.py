"""Both QoS families: durations from time-outs, defaults, no constructor for the bases."""

import datetime

import pytest

from pydaxcpp import ps, rr

DURATIONS = [ps.Latency, ps.Deadline, rr.ReplyTime]


@pytest.mark.parametrize("cls", DURATIONS)
@pytest.mark.parametrize("timeout, ms", [
    (datetime.timedelta(milliseconds=250), 250),
    (datetime.timedelta(microseconds=1999), 1),     # truncated toward zero
    (datetime.timedelta(microseconds=-500), 0),
    (datetime.timedelta(days=1, seconds=2), 86402000),
    (0.0125, 12),
    (-0.0019, -1),
])
def test_durations_are_whole_milliseconds(cls, timeout, ms):
    assert cls(timeout).getDuration() == datetime.timedelta(milliseconds=ms)


@pytest.mark.parametrize("cls", DURATIONS)
@pytest.mark.parametrize("timeout", [5, "5", None, True])
def test_other_time_outs_are_refused(cls, timeout):
    with pytest.raises(TypeError):
        cls(timeout)


def test_families_and_defaults():
    assert isinstance(ps.Latency(0.1), ps.QoS) and isinstance(ps.Deadline(0.1), ps.QoS)
    assert isinstance(rr.ReplyTime(0.1), rr.QoS) and not isinstance(rr.ReplyTime(0.1), ps.QoS)
    assert ps.QoS.DEFAULT == [] and rr.QoS.DEFAULT == []
    for base in (ps.QoS, rr.QoS):
        with pytest.raises(TypeError, match="No constructor defined"):
            base()
