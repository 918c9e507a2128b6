#!/usr/bin/env python3
"""Writes the structure declarations, their member tables and UA_TYPES from the standard's
binary schema (Opc.Ua.Types.bsd) and DataType node ids (NodeIds.csv).

Usage: gen_types.py <types.bsd> <NodeIds.csv> <header out> <source out>
"""
import csv
import sys
import xml.etree.ElementTree as ET

OPC = "{http://opcfoundation.org/BinarySchema/}"

# The protocol's built-in types in the order of their ids (id = index + 1): name, C type,
# whether a value owns no heap memory.
BUILTINS = [
    ("Boolean", "UA_Boolean", True), ("SByte", "UA_SByte", True), ("Byte", "UA_Byte", True),
    ("Int16", "UA_Int16", True), ("UInt16", "UA_UInt16", True), ("Int32", "UA_Int32", True),
    ("UInt32", "UA_UInt32", True), ("Int64", "UA_Int64", True), ("UInt64", "UA_UInt64", True),
    ("Float", "UA_Float", True), ("Double", "UA_Double", True), ("String", "UA_String", False),
    ("DateTime", "UA_DateTime", True), ("Guid", "UA_Guid", True), ("ByteString", "UA_ByteString", False),
    ("XmlElement", "UA_XmlElement", False), ("NodeId", "UA_NodeId", False),
    ("ExpandedNodeId", "UA_ExpandedNodeId", False), ("StatusCode", "UA_StatusCode", True),
    ("QualifiedName", "UA_QualifiedName", False), ("LocalizedText", "UA_LocalizedText", False),
    ("ExtensionObject", "UA_ExtensionObject", False), ("DataValue", "UA_DataValue", False),
    ("Variant", "UA_Variant", False), ("DiagnosticInfo", "UA_DiagnosticInfo", False),
]


def lower_first(name):
    return name[0].lower() + name[1:]


def index_macro(name):
    return "UA_TYPES_" + name.upper()


def read_structures(bsd_path):
    """[(name, [(member name, type name, is array)])] in file order."""
    root = ET.parse(bsd_path).getroot()
    known = {name for name, _, _ in BUILTINS}
    structures = []
    for st in root.findall(OPC + "StructuredType"):
        name = st.get("Name")
        fields = st.findall(OPC + "Field")
        length_fields = {f.get("LengthField") for f in fields if f.get("LengthField")}
        members = []
        for f in fields:
            if f.get("Name") in length_fields:
                continue  # the count is the array member's size
            type_name = f.get("TypeName").split(":", 1)[1]
            if type_name not in known:
                raise SystemExit(f"{name}.{f.get('Name')}: type {type_name} is not declared before it")
            members.append((lower_first(f.get("Name")), type_name, f.get("LengthField") is not None))
        structures.append((name, members))
        known.add(name)
    return structures


def read_type_ids(csv_path):
    ids = {}
    with open(csv_path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if len(row) >= 3 and row[2].strip() == "DataType":
                ids[row[0].strip()] = int(row[1])
    return ids


def write_header(path, structures):
    out = ["// Generated from Opc.Ua.Types.bsd by gen_types.py. Do not edit.",
           "// The service structures of the value layer, included by open62541/types.h.",
           "#pragma once", ""]
    for name, members in structures:
        out.append(f"struct UA_{name} {{")
        for member, type_name, is_array in members:
            if is_array:
                out.append(f"  size_t {member}Size;")
                out.append(f"  UA_{type_name}* {member};")
            else:
                out.append(f"  UA_{type_name} {member};")
        out.append("};")
        out.append("")
    for i, (name, _) in enumerate(structures):
        out.append(f"#define {index_macro(name)} {len(BUILTINS) + i}")
    out.append(f"#define UA_TYPES_COUNT {len(BUILTINS) + len(structures)}")
    out.append("")
    out.append("// X(type, UA_TYPES index) for every structure.")
    out.append("#define UA_STRUCTURE_TYPES(X) \\")
    out.append(" \\\n".join(f"  X(UA_{name}, {index_macro(name)})" for name, _ in structures))
    out.append("")
    with open(path, "w", encoding="utf-8") as h:
        h.write("\n".join(out))


def write_source(path, structures, type_ids):
    out = ["// Generated from Opc.Ua.Types.bsd and NodeIds.csv by gen_types.py. Do not edit.",
           "#include <cstddef>", "", "#include <open62541/types.h>", "", "namespace {", "",
           "constexpr UA_NodeId ns0(UA_UInt32 id) {", "  UA_NodeId n{};", "  n.namespaceIndex = 0;",
           "  n.identifierType = UA_NODEIDTYPE_NUMERIC;", "  n.identifier.numeric = id;", "  return n;", "}", ""]
    for name, members in structures:
        out.append(f"const UA_DataTypeMember k{name}Members[] = {{")
        for member, type_name, is_array in members:
            offset = f"offsetof(UA_{name}, {member})"
            size_offset = f"offsetof(UA_{name}, {member}Size)" if is_array else "0"
            out.append(f"    {{\"{member}\", {index_macro(type_name)}, {offset}, {size_offset}, "
                       f"{'true' if is_array else 'false'}}},")
        out.append("};")
    out += ["", "}  // namespace", "",
            "// typeId holds the DataType node of namespace 0.",
            "const UA_DataType UA_TYPES[UA_TYPES_COUNT] = {"]
    for i, (name, ctype, pointer_free) in enumerate(BUILTINS):
        out.append(f"    {{\"{name}\", ns0({i + 1}), sizeof({ctype}), {index_macro(name)}, "
                   f"{'true' if pointer_free else 'false'}, nullptr, 0}},")
    for name, members in structures:
        if name not in type_ids:
            raise SystemExit(f"no DataType node id for {name}")
        out.append(f"    {{\"{name}\", ns0({type_ids[name]}), sizeof(UA_{name}), {index_macro(name)}, false, "
                   f"k{name}Members, {len(members)}}},")
    out += ["};", ""]
    with open(path, "w", encoding="utf-8") as s:
        s.write("\n".join(out))


def main(bsd_path, ids_path, header_path, source_path):
    structures = read_structures(bsd_path)
    write_header(header_path, structures)
    write_source(source_path, structures, read_type_ids(ids_path))


if __name__ == "__main__":
    main(*sys.argv[1:5])
