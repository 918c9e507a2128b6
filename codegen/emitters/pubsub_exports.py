"""The exports of an interface's plug-ins for every binding: the factories the middleware
core finds by name (dax/PluginContract.h), each defined unmangled and followed by a
compile-time check of its signature against the contract's type for its role, so that a
binding that does not match its back-end fails to build."""

INCLUDE = "#include \"dax/PluginContract.h\"\n"

# The back-end class each binding's factories receive: last, or first for the bindings whose
# back-end declares MiddlewareFirst in the contract.
MIDDLEWARE = {"zpb": "::orv::dax::ZpbDax", "dds": "::orv::dax::DdsDax", "opcua": "::orv::dax::OpcUaDax"}
MIDDLEWARE_FIRST = {"dds"}

# Role in the export's name, the interface template it returns, the contract's factory type.
ROLES = (("Publisher", "Publisher", "PublisherFactory"), ("Subscriber", "Subscriber", "SubscriberFactory"),
         ("MrvSubscriber", "MrvSubscriber", "MrvSubscriberFactory"))


def symbol(word, role, pkg, name):
    return "generated_%s_%s_%s_%s" % (word, role, pkg, name)


def entity_params(word, qos_list):
    """Parameters of a publisher, subscriber or client factory; qos_list "PsQoSList" or "RrQoSList"."""
    middleware = "const std::shared_ptr<%s>& dax" % MIDDLEWARE[word]
    rest = "const ::orv::dax::Uri& uri, const ::orv::dax::Dax::%s& qos, const ::orv::dax::Dax::Properties& properties" % qos_list
    return middleware + ", " + rest if word in MIDDLEWARE_FIRST else rest + ", " + middleware


def export(returns, name, params, body, contract):
    """One export: its definition (body: the statements) and the check of its signature."""
    return "%s {\n%s}\nDAX_CHECK_FACTORY(%s,\n                  %s);\n" % (signature(returns, name, params), body, name,
                                                                       contract)


def declaration(returns, name, params):
    return signature(returns, name, params) + ";\n"


def signature(returns, name, params):
    return "DAX_EXPORT %s %s(%s)" % (returns, name, "\n    " + params if params else "")


def data_entity_export(word, pkg, t, impl):
    """The factory of a new empty sample of topic type pkg::t, made as impl."""
    return export("::%s::%s*" % (pkg, t), symbol(word, "DataEntity", pkg, t), "",
                  "  return new %s();\n" % impl, "::orv::dax::plugin::DataEntityFactory<::%s::%s>" % (pkg, t))


def client_export(word, pkg, client, impl):
    """The factory of client type pkg::client (e.g. SaCmdsSync), made as impl(uri, qos, properties, dax)."""
    return export("::%s::%s*" % (pkg, client), symbol(word, "Client", pkg, client), entity_params(word, "RrQoSList"),
                  "  return new %s(uri, qos, properties, dax);\n" % impl,
                  "::orv::dax::plugin::ClientFactory<::%s::%s, %s>" % (pkg, client, MIDDLEWARE[word]))


def exports_block(model, word, makers, impl, args="uri, qos, properties, dax"):
    """The publisher, subscriber and most-recent-value subscriber factories of every topic.
    makers: the binding's template function per role; impl(struct) its entity class; args what
    the factory passes on to the maker, in the maker's order."""
    pkg = model.package
    out = []
    for s in model.structs:
        t = "::%s::%s" % (pkg, s.name)
        for (role, api, contract), maker in zip(ROLES, makers):
            out.append("\n" + export("::orv::dax::ps::%s<%s>*" % (api, t), symbol(word, role, pkg, s.name),
                                     entity_params(word, "PsQoSList"),
                                     "  return ::orv::dax::ps::%s<%s, %s>(%s);\n" % (maker, t, impl(s), args),
                                     "::orv::dax::plugin::%s<%s, %s>" % (contract, t, MIDDLEWARE[word])))
    return "".join(out)
