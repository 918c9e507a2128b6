"""The exported publisher, subscriber and most-recent-value subscriber factories of every topic
of an interface, as one extern "C" block; each middleware names its templates, its entity
class and the arguments of its factories."""

ROLES = (("Publisher", "Publisher"), ("Subscriber", "Subscriber"), ("MrvSubscriber", "MrvSubscriber"))


def exports_block(model, word, makers, impl, params, args):
    """makers: the template function per role; impl(struct) the entity class; params the
    factory's parameter list (C++ text after the opening parenthesis); args what it passes on."""
    pkg = model.package
    out = ["extern \"C\" {\n"]
    for s in model.structs:
        t = "%s::%s" % (pkg, s.name)
        for (role, api), maker in zip(ROLES, makers):
            out.append("\n__attribute__((visibility(\"default\"))) orv::dax::ps::%s<%s>* generated_%s_%s_%s_%s(\n"
                       % (api, t, word, role, pkg, s.name))
            out.append(params)
            out.append("  return orv::dax::ps::%s<%s, %s>(%s);\n}\n" % (maker, t, impl(s), args))
    out.append("\n}  // extern \"C\"\n")
    return "".join(out)
