"""Names and conversions shared by the ZPB request/reply emitters (clients, servers, test kit)."""
from ifmodel import CPP_SCALAR
from emitters import zpb_type_hashes


def type_hash(model, svc):
    """The service's type hash as an unsigned 32-bit value."""
    return zpb_type_hashes.type_hash(model.package, svc.name) & 0xFFFFFFFF


def proto_ns(model):
    return "::generated::zpb::%s" % model.package


def proto_header(model):
    return "%s.pb.h" % (model.package[:1].upper() + model.package[1:])


def field(name):
    """protobuf's C++ accessor name of a field."""
    return name.lower()


def msg(model, svc, suffix):
    return "%s::%s_%s" % (proto_ns(model), svc.name, suffix)


def in_msg(model, svc, m):
    return msg(model, svc, "%s_In" % m.name)


def out_msg(model, svc, m):
    return msg(model, svc, "%s_Out" % m.name)


def arg_decl(model, arg):
    if arg.type == "nonBasic":
        return "%s::%s %s" % (model.package, arg.enum, arg.name)
    if arg.is_array:
        return "const orv::dax::shared_vector<const %s>& %s" % (CPP_SCALAR[arg.type], arg.name)
    return "%s %s" % (CPP_SCALAR[arg.type], arg.name)


def arg_list(model, m):
    return ", ".join(arg_decl(model, a) for a in m.arguments)


def arg_names(m):
    return ", ".join(a.name for a in m.arguments)


def cpp_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')
