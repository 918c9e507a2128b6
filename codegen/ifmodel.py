"""Reads an interface description document into a small model."""
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field
from typing import List, Optional

# Interface type -> C++ value type of a scalar.
CPP_SCALAR = {
    "boolean": "bool",
    "uint8_t": "uint8_t",
    "uint16_t": "uint16_t",
    "int32_t": "int32_t",
    "uint32_t": "uint32_t",
    "uint64_t": "uint64_t",
    "float": "float",
    "double": "double",
}


@dataclass
class Field:
    name: str
    type: str  # interface type, e.g. "double"
    shape: Optional[str] = None  # e.g. "[3,6]"; None for a scalar
    position: int = 0  # from 1

    @property
    def is_array(self):
        return self.shape is not None

    @property
    def count(self):
        if not self.shape:
            return 1
        n = 1
        for d in self.shape.strip("[]").split(","):
            n *= int(d)
        return n

    @property
    def accessor(self):
        return self.name[:1].upper() + self.name[1:]

    @property
    def cpp_element(self):
        return CPP_SCALAR[self.type]

    @property
    def cpp_value(self):
        if self.is_array:
            return "orv::dax::shared_vector<const %s>" % self.cpp_element
        return self.cpp_element


@dataclass
class Struct:
    name: str
    fields: List[Field]
    comment: Optional[str] = None  # the comment line just before the struct, if any


@dataclass
class Argument:
    name: str
    type: str  # interface type, or "nonBasic"
    shape: Optional[str] = None
    enum: Optional[str] = None  # enumeration name of a nonBasic argument

    @property
    def is_array(self):
        return self.shape is not None


@dataclass
class Method:
    name: str
    arguments: List[Argument]
    position: int = 0  # from 1
    return_type: str = "boolean"


@dataclass
class Service:
    name: str
    methods: List[Method]


@dataclass
class Enum:
    name: str
    enumerators: List[str]


@dataclass
class Interface:
    package: str
    enums: List[Enum] = field(default_factory=list)
    structs: List[Struct] = field(default_factory=list)
    services: List[Service] = field(default_factory=list)
    text: str = ""  # the document itself
    order: List[object] = field(default_factory=list)  # enums, structs and services in document order

    def struct(self, name):
        return next(s for s in self.structs if s.name == name)


def load(path):
    with open(path, encoding="ascii", newline="") as f:
        text = f.read()
    root = ET.fromstring(text.encode("ascii"), parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True)))
    package = root.find("package")
    model = Interface(package=package.get("name"), text=text)
    last_comment = None
    for el in package:
        if el.tag is ET.Comment:
            last_comment = el.text.strip()
            continue
        if el.tag == "enum":
            item = Enum(el.get("name"), [e.get("name") for e in el.findall("enumerator")])
            model.enums.append(item)
        elif el.tag == "struct":
            fields = [Field(m.get("name"), m.get("type"), m.get("arrayDimensions"), i + 1)
                      for i, m in enumerate(el.findall("member"))]
            item = Struct(el.get("name"), fields, last_comment)
            model.structs.append(item)
        elif el.tag == "interface":
            methods = []
            for i, m in enumerate(el.findall("method")):
                args = [Argument(a.get("name"), a.get("type"), a.get("arrayDimensions"), a.get("nonBasicTypeName"))
                        for a in m.findall("argument")]
                methods.append(Method(m.get("name"), args, i + 1, m.get("returnType")))
            item = Service(el.get("name"), methods)
            model.services.append(item)
        else:
            raise ValueError("unknown element <%s> in %s" % (el.tag, path))
        model.order.append(item)
        last_comment = None
    return model
