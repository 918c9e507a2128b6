"""The ZPB type hashes: one fixed 32-bit value per topic and service type, shared by every peer.

They are assigned, not derived; a new type needs a value of its own.
"""

TYPE_HASHES = {
    "brixlcsif": {
        "PsMeasurements": 0x92cbe9c6,
        "SaMeasurements_slow": 0x759a831f,
        "SaMeasurements_medium": 0xfbe24b77,
        "SaMeasurements_fast": 0x4f5d2fe3,
        "PsCmds": 0xc5090611,
        "SaCmds": 0x97b44a18,
    },
    "toskstubif": {
        "AltAz": 0x9ee2e95f,
        "DomeTemperature": 0x18b0d3f6,
    },
}


def type_hash(package, name):
    """The hash of package::name as a signed 32-bit integer."""
    try:
        value = TYPE_HASHES[package][name]
    except KeyError:
        raise ValueError("no ZPB type hash assigned to %s::%s" % (package, name)) from None
    return value - (1 << 32) if value >= (1 << 31) else value


def cpp_literal(value):
    """A signed 32-bit value as a C++ literal (the most negative one has no literal of its own)."""
    if value == -(1 << 31):
        return "(-2147483647 - 1)"
    return str(value)
