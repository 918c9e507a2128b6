#!/usr/bin/env python3
"""Writes the status code header and name table from the standard's StatusCode.csv."""
import csv
import sys


def main(csv_path, header_path, source_path):
    codes = []
    with open(csv_path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if len(row) < 2 or not row[0].strip():
                continue
            name, value = row[0].strip(), int(row[1].strip(), 16)
            codes.append((name, value))
    seen = set()
    with open(header_path, "w", encoding="utf-8") as h:
        h.write("// Generated from StatusCode.csv by gen_statuscodes.py. Do not edit.\n#pragma once\n\n")
        for name, value in codes:
            macro = "UA_STATUSCODE_" + name.upper()
            if macro in seen:
                continue
            seen.add(macro)
            h.write(f"#define {macro} ((UA_StatusCode)0x{value:08X}u)\n")
    with open(source_path, "w", encoding="utf-8") as s:
        s.write("// Generated from StatusCode.csv by gen_statuscodes.py. Do not edit.\n")
        s.write("#include \"types/StatusCodeTable.h\"\n\n")
        s.write("namespace orv::dax::opcua {\n\nconst StatusCodeName kStatusCodeNames[] = {\n")
        for name, value in codes:
            s.write(f"    {{0x{value:08X}u, \"{name}\"}},\n")
        s.write("};\n\nconst std::size_t kStatusCodeNameCount = sizeof(kStatusCodeNames) / sizeof(kStatusCodeNames[0]);\n\n}  // namespace orv::dax::opcua\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
