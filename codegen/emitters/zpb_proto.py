"""The protobuf schema of an interface for the ZPB middleware (one file, proto2).

Topic types become messages whose field n is the type's n-th field: scalars required,
arrays one flat packed repeated field. Each service adds, per method, an _In message
(the arguments) and an _Out message (the result), and the Call/Request/Return/Reply
envelopes around them.
"""

PROTO_TYPE = {
    "boolean": "bool",
    "uint8_t": "uint32",
    "uint16_t": "uint32",
    "int32_t": "sfixed32",
    "uint32_t": "fixed32",
    "uint64_t": "fixed64",
    "float": "float",
    "double": "double",
}


def file_name(model):
    return model.package[:1].upper() + model.package[1:] + ".proto"


def proto_package(model):
    return "generated.zpb." + model.package


def field_line(label, type_, name, number, packed=False):
    return "  %s %s %s = %d%s;\n" % (label, type_, name, number, " [packed=true]" if packed else "")


def typed_field(type_, name, number, is_array):
    if is_array:
        return field_line("repeated", type_, name, number, packed=True)
    return field_line("required", type_, name, number)


def message(name, lines):
    return "message %s {\n%s}\n\n" % (name, "".join(lines))


def enum_block(e):
    values = "".join("  %s = %d;\n" % (name, i) for i, name in enumerate(e.enumerators))
    return "enum %s {\n%s}\n\n" % (e.name, values)


def struct_block(st):
    return message(st.name, [typed_field(PROTO_TYPE[f.type], f.name, f.position, f.is_array) for f in st.fields])


def argument_type(model, arg):
    if arg.type == "nonBasic":
        return ".%s.%s" % (proto_package(model), arg.enum)
    return PROTO_TYPE[arg.type]


def oneof_message(model, svc, name, oneof, suffix):
    """One member per method, numbered by the method's position, typed <service>_<method><suffix>."""
    members = ["    .%s.%s_%s%s %s = %d;\n" % (proto_package(model), svc.name, m.name, suffix, m.name, m.position)
               for m in svc.methods]
    return message(name, ["  oneof %s {\n" % oneof] + members + ["  }\n"])


def service_block(model, svc):
    s = svc.name
    out = []
    for m in svc.methods:
        out.append(message("%s_%s_In" % (s, m.name),
                           [typed_field(argument_type(model, a), a.name, i + 1, a.is_array)
                            for i, a in enumerate(m.arguments)]))
    out.append(oneof_message(model, svc, s + "_Call", "request", "_In"))
    out.append(message(s + "_Request", [field_line("required", ".orv.dax.zpb.rr.RequestHeader", "header", 1),
                                         field_line("required", ".%s.%s_Call" % (proto_package(model), s), "data", 2)]))
    for m in svc.methods:
        out.append(message("%s_%s_Out" % (s, m.name), [field_line("required", "bool", "retval", 1)]))
    out.append(oneof_message(model, svc, s + "_Return", "reply", "_Out"))
    out.append(message(s + "_Reply", [field_line("required", ".orv.dax.zpb.rr.ReplyHeader", "header", 1),
                                       field_line("optional", ".%s.%s_Return" % (proto_package(model), s), "data", 2)]))
    return "".join(out)


def schema(model):
    out = ["// Generated from the %s interface description; do not edit.\n" % model.package,
           "syntax = \"proto2\";\n\n",
           "package %s;\n\n" % proto_package(model),
           "import \"zpb.proto\";\nimport \"daxTypes.proto\";\n\n"]
    for item in model.order:
        if item in model.enums:
            out.append(enum_block(item))
        elif item in model.structs:
            out.append(struct_block(item))
        else:
            out.append(service_block(model, item))
    return "".join(out).rstrip("\n") + "\n"


def generate(model):
    return {"proto/" + file_name(model): schema(model)}
