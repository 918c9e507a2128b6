/*
 * Encodes and decodes OPC UA binary built-in types and member-table structures between open62541
 * value structs and an Encoder or Decoder byte stream. encodeValue and decodeValue switch on the
 * type index for built-ins and otherwise walk the type's member table, recursing through arrays,
 * variants, data values and diagnostic infos. Encoding problems throw CodecError with
 * BadEncodingError, decoding problems go through Decoder::fail. Decoding charges each allocation
 * to the decoder, enters a DepthGuard in every recursive composite, and expects zeroed targets,
 * since absent optional fields are left untouched.
 */
#include "codec/Builtins.h"

#include <climits>
#include <cstdlib>

namespace orv::dax::opcua::codec {

namespace {

// Marked noreturn so callers such as encodeNodeIdBody and builtinType can end without a return
// value.
[[noreturn]] void encodeFail(const char* why) {
  throw CodecError(UA_STATUSCODE_BADENCODINGERROR, std::string("cannot encode: ") + why);
}

std::int32_t checkedCount(size_t n) {
  // Lengths go on the wire as Int32, so counts above INT32_MAX are refused rather than wrapped.
  if (n > static_cast<size_t>(INT32_MAX)) encodeFail("array too long");
  return static_cast<std::int32_t>(n);
}

void* allocate(Decoder& d, size_t count, size_t memSize) {
  // The size is charged to the decoder before calloc; calloc zeroes the memory, so a partly
  // decoded value is left clearable.
  d.charge(count * memSize);
  void* p = std::calloc(count, memSize);
  if (!p) throw CodecError(UA_STATUSCODE_BADOUTOFMEMORY, "out of memory");
  return p;
}

// flags carries the expanded node id's high bits into the first byte. Numeric ids take the
// smallest form that fits: namespace 0 and id 85 take two bytes (0x00, 85); namespace 2 and id
// 1000 take four (0x01, 2, then 1000 as u16); namespace 300 needs the seven-byte form 0x02.
void encodeNodeIdBody(Encoder& e, const UA_NodeId& n, std::uint8_t flags) {
  switch (n.identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
      if (n.namespaceIndex == 0 && n.identifier.numeric <= 0xFF) {
        e.u8(0x00 | flags);
        e.u8(static_cast<std::uint8_t>(n.identifier.numeric));
      } else if (n.namespaceIndex <= 0xFF && n.identifier.numeric <= 0xFFFF) {
        e.u8(0x01 | flags);
        e.u8(static_cast<std::uint8_t>(n.namespaceIndex));
        e.u16(static_cast<std::uint16_t>(n.identifier.numeric));
      } else {
        e.u8(0x02 | flags);
        e.u16(n.namespaceIndex);
        e.u32(n.identifier.numeric);
      }
      return;
    case UA_NODEIDTYPE_STRING:
      e.u8(0x03 | flags);
      e.u16(n.namespaceIndex);
      encodeString(e, n.identifier.string);
      return;
    case UA_NODEIDTYPE_GUID:
      e.u8(0x04 | flags);
      e.u16(n.namespaceIndex);
      encodeGuid(e, n.identifier.guid);
      return;
    case UA_NODEIDTYPE_BYTESTRING:
      e.u8(0x05 | flags);
      e.u16(n.namespaceIndex);
      encodeString(e, n.identifier.byteString);
      return;
  }
  // Reached only for an identifierType outside the four handled cases.
  encodeFail("node id type");
}

// form is the first byte with flag bits already removed. Form 0x00 leaves namespaceIndex as it
// was, so the target must start at namespace 0.
void decodeNodeIdBody(Decoder& d, UA_NodeId& n, std::uint8_t form) {
  switch (form) {
    case 0x00:
      n.identifierType = UA_NODEIDTYPE_NUMERIC;
      n.identifier.numeric = d.u8();
      return;
    case 0x01:
      n.identifierType = UA_NODEIDTYPE_NUMERIC;
      n.namespaceIndex = d.u8();
      n.identifier.numeric = d.u16();
      return;
    case 0x02:
      n.identifierType = UA_NODEIDTYPE_NUMERIC;
      n.namespaceIndex = d.u16();
      n.identifier.numeric = d.u32();
      return;
    case 0x03:
      n.namespaceIndex = d.u16();
      n.identifierType = UA_NODEIDTYPE_STRING;
      decodeString(d, n.identifier.string);
      return;
    case 0x04:
      n.namespaceIndex = d.u16();
      n.identifierType = UA_NODEIDTYPE_GUID;
      decodeGuid(d, n.identifier.guid);
      return;
    case 0x05:
      n.namespaceIndex = d.u16();
      n.identifierType = UA_NODEIDTYPE_BYTESTRING;
      decodeString(d, n.identifier.byteString);
      return;
    default:
      d.fail("node id encoding");
  }
}

// Member offsets in a type's member table are byte offsets from the start of the struct.
const void* memberAt(const void* base, size_t offset) { return static_cast<const char*>(base) + offset; }
void* memberAt(void* base, size_t offset) { return static_cast<char*>(base) + offset; }

// Structures, member by member in encoding order; an array member is Int32 count + elements.
void encodeStructure(Encoder& e, const void* p, const UA_DataType* type) {
  for (size_t i = 0; i < type->membersSize; ++i) {
    const UA_DataTypeMember& m = type->members[i];
    const UA_DataType* memberType = &UA_TYPES[m.memberTypeIndex];
    // An array member is a data pointer at offset plus a size_t count at sizeOffset.
    if (m.isArray) {
      encodeArray(e, *static_cast<void* const*>(memberAt(p, m.offset)),
                  *static_cast<const size_t*>(memberAt(p, m.sizeOffset)), memberType);
    } else {
      encodeValue(e, memberAt(p, m.offset), memberType);
    }
  }
}

void decodeStructure(Decoder& d, void* p, const UA_DataType* type) {
  // The guard bounds how deeply structures may nest while decoding.
  DepthGuard depth(d);
  for (size_t i = 0; i < type->membersSize; ++i) {
    const UA_DataTypeMember& m = type->members[i];
    const UA_DataType* memberType = &UA_TYPES[m.memberTypeIndex];
    if (m.isArray) {
      decodeArray(d, *static_cast<void**>(memberAt(p, m.offset)), *static_cast<size_t*>(memberAt(p, m.sizeOffset)),
                  memberType);
    } else {
      decodeValue(d, memberAt(p, m.offset), memberType);
    }
  }
}

const UA_DataType* builtinType(Decoder& d, std::uint8_t id) {
  // Variant type ids start at 1, so id n maps to UA_TYPES[n - 1]; encodeVariant writes typeIndex +
  // 1, the inverse.
  if (id >= 1 && id <= UA_BUILTIN_TYPES_COUNT) return &UA_TYPES[id - 1];
  // Unassigned ids are read as byte strings.
  if (id >= 26 && id <= 31) return &UA_TYPES[UA_TYPES_BYTESTRING];
  // Any other id, including 0 with the array bit set, fails.
  d.fail("variant type");
}

}  // namespace

std::size_t minEncodedSize(const UA_DataType* type) {
  static const std::uint8_t sizes[UA_BUILTIN_TYPES_COUNT] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8,
                                                               16, 4, 4, 2, 2, 4, 6, 1, 3, 1, 1, 1};
  // Used as the per-element size given to Decoder::length by decodeArray; types outside the
  // built-in table count as one byte.
  return type->typeIndex < UA_BUILTIN_TYPES_COUNT ? sizes[type->typeIndex] : 1;
}

// ---- encoding ----

void encodeString(Encoder& e, const UA_String& s) {
  // A null string is written as length -1, unlike an empty one, which is written as 0 with no
  // bytes.
  if (s.data == nullptr) {
    e.i32(-1);
    return;
  }
  e.i32(checkedCount(s.length));
  if (s.length) e.raw(s.data, s.length);
}

void encodeGuid(Encoder& e, const UA_Guid& g) {
  e.u32(g.data1);
  e.u16(g.data2);
  e.u16(g.data3);
  e.raw(g.data4, 8);
}

void encodeNodeId(Encoder& e, const UA_NodeId& n) { encodeNodeIdBody(e, n, 0); }

void encodeExpandedNodeId(Encoder& e, const UA_ExpandedNodeId& n) {
  std::uint8_t flags = 0;
  // Optional fields follow the node id body in flag order: namespace URI first, then server index,
  // matching decodeExpandedNodeId.
  if (n.namespaceUri.data != nullptr) flags |= 0x80;
  if (n.serverIndex != 0) flags |= 0x40;
  encodeNodeIdBody(e, n.nodeId, flags);
  if (flags & 0x80) encodeString(e, n.namespaceUri);
  if (flags & 0x40) e.u32(n.serverIndex);
}

void encodeQualifiedName(Encoder& e, const UA_QualifiedName& q) {
  e.u16(q.namespaceIndex);
  encodeString(e, q.name);
}

void encodeLocalizedText(Encoder& e, const UA_LocalizedText& t) {
  std::uint8_t mask = 0;
  if (t.locale.data != nullptr) mask |= 0x01;
  if (t.text.data != nullptr) mask |= 0x02;
  e.u8(mask);
  if (mask & 0x01) encodeString(e, t.locale);
  if (mask & 0x02) encodeString(e, t.text);
}

void encodeExtensionObject(Encoder& e, const UA_ExtensionObject& x) {
  encodeNodeId(e, x.content.typeId);
  // With no body only the type id and a zero byte are written.
  if (x.encoding == UA_EXTENSIONOBJECT_ENCODED_NOBODY) {
    e.u8(0);
    return;
  }
  // Every encoding other than XML is written as a byte-string body.
  e.u8(x.encoding == UA_EXTENSIONOBJECT_ENCODED_XML ? 2 : 1);
  e.i32(checkedCount(x.content.body.length));
  if (x.content.body.length) e.raw(x.content.body.data, x.content.body.length);
}

void encodeVariant(Encoder& e, const UA_Variant& v) {
  if (v.type == nullptr) {
    e.u8(0);
    return;
  }
  // Only built-in types have a variant type id, so structures are refused here.
  if (v.type->typeIndex >= UA_BUILTIN_TYPES_COUNT) encodeFail("structure in a variant");
  const auto id = static_cast<std::uint8_t>(v.type->typeIndex + 1);
  if (UA_Variant_isScalar(&v)) {
    if (v.type->typeIndex == UA_TYPES_VARIANT) encodeFail("scalar variant in a variant");
    e.u8(id);
    encodeValue(e, v.data, v.type);
    return;
  }
  // Dimensions are written only for more than one dimension: a one-dimensional array writes id |
  // 0x80 with no dimension list.
  const bool dims = v.arrayDimensionsSize > 1 && v.arrayDimensions != nullptr;
  e.u8(static_cast<std::uint8_t>(id | 0x80 | (dims ? 0x40 : 0)));
  // A null array of length 0 is written as -1, distinct from an empty array.
  if (v.data == nullptr && v.arrayLength == 0) {
    e.i32(-1);
  } else {
    e.i32(checkedCount(v.arrayLength));
    auto* p = static_cast<const char*>(v.data);
    for (size_t i = 0; i < v.arrayLength; ++i) encodeValue(e, p + i * v.type->memSize, v.type);
  }
  if (dims) {
    e.i32(checkedCount(v.arrayDimensionsSize));
    for (size_t i = 0; i < v.arrayDimensionsSize; ++i) e.u32(v.arrayDimensions[i]);
  }
}

void encodeDataValue(Encoder& e, const UA_DataValue& v) {
  std::uint8_t mask = 0;
  if (v.hasValue) mask |= 0x01;
  if (v.hasStatus) mask |= 0x02;
  if (v.hasSourceTimestamp) mask |= 0x04;
  if (v.hasServerTimestamp) mask |= 0x08;
  if (v.hasSourcePicoseconds) mask |= 0x10;
  if (v.hasServerPicoseconds) mask |= 0x20;
  e.u8(mask);
  // Fields follow in wire order, with source picoseconds before the server timestamp;
  // decodeDataValue reads them the same way.
  if (mask & 0x01) encodeVariant(e, v.value);
  if (mask & 0x02) e.u32(v.status);
  if (mask & 0x04) e.i64(v.sourceTimestamp);
  if (mask & 0x10) e.u16(v.sourcePicoseconds);
  if (mask & 0x08) e.i64(v.serverTimestamp);
  if (mask & 0x20) e.u16(v.serverPicoseconds);
}

void encodeDiagnosticInfo(Encoder& e, const UA_DiagnosticInfo& d) {
  std::uint8_t mask = 0;
  if (d.hasSymbolicId) mask |= 0x01;
  if (d.hasNamespaceUri) mask |= 0x02;
  if (d.hasLocalizedText) mask |= 0x04;
  if (d.hasLocale) mask |= 0x08;
  if (d.hasAdditionalInfo) mask |= 0x10;
  if (d.hasInnerStatusCode) mask |= 0x20;
  // The inner info is flagged only when the pointer is also set, so a flag without data writes
  // nothing.
  if (d.hasInnerDiagnosticInfo && d.innerDiagnosticInfo) mask |= 0x40;
  e.u8(mask);
  if (mask & 0x01) e.i32(d.symbolicId);
  if (mask & 0x02) e.i32(d.namespaceUri);
  // Locale is written before localized text although its bit is higher, matching
  // decodeDiagnosticInfo.
  if (mask & 0x08) e.i32(d.locale);
  if (mask & 0x04) e.i32(d.localizedText);
  if (mask & 0x10) encodeString(e, d.additionalInfo);
  if (mask & 0x20) e.u32(d.innerStatusCode);
  if (mask & 0x40) encodeDiagnosticInfo(e, *d.innerDiagnosticInfo);
}

void encodeValue(Encoder& e, const void* p, const UA_DataType* type) {
  switch (type->typeIndex) {
    case UA_TYPES_BOOLEAN: {
      std::uint8_t b;
      // Copying the byte avoids assuming how bool is laid out; any non-zero value goes out as 1.
      std::memcpy(&b, p, 1);
      e.u8(b != 0 ? 1 : 0);
      return;
    }
    case UA_TYPES_SBYTE:
    // Signed and unsigned types of one width share a writer; the bits are passed unchanged.
    case UA_TYPES_BYTE:
      e.u8(*static_cast<const std::uint8_t*>(p));
      return;
    case UA_TYPES_INT16:
    case UA_TYPES_UINT16:
      e.u16(*static_cast<const std::uint16_t*>(p));
      return;
    case UA_TYPES_INT32:
    case UA_TYPES_UINT32:
    case UA_TYPES_STATUSCODE:
      e.u32(*static_cast<const std::uint32_t*>(p));
      return;
    case UA_TYPES_INT64:
    case UA_TYPES_UINT64:
    case UA_TYPES_DATETIME:
      e.u64(*static_cast<const std::uint64_t*>(p));
      return;
    case UA_TYPES_FLOAT:
      e.f32(*static_cast<const float*>(p));
      return;
    case UA_TYPES_DOUBLE:
      e.f64(*static_cast<const double*>(p));
      return;
    case UA_TYPES_STRING:
    case UA_TYPES_BYTESTRING:
    case UA_TYPES_XMLELEMENT:
      encodeString(e, *static_cast<const UA_String*>(p));
      return;
    case UA_TYPES_GUID:
      encodeGuid(e, *static_cast<const UA_Guid*>(p));
      return;
    case UA_TYPES_NODEID:
      encodeNodeId(e, *static_cast<const UA_NodeId*>(p));
      return;
    case UA_TYPES_EXPANDEDNODEID:
      encodeExpandedNodeId(e, *static_cast<const UA_ExpandedNodeId*>(p));
      return;
    case UA_TYPES_QUALIFIEDNAME:
      encodeQualifiedName(e, *static_cast<const UA_QualifiedName*>(p));
      return;
    case UA_TYPES_LOCALIZEDTEXT:
      encodeLocalizedText(e, *static_cast<const UA_LocalizedText*>(p));
      return;
    case UA_TYPES_EXTENSIONOBJECT:
      encodeExtensionObject(e, *static_cast<const UA_ExtensionObject*>(p));
      return;
    case UA_TYPES_DATAVALUE:
      encodeDataValue(e, *static_cast<const UA_DataValue*>(p));
      return;
    case UA_TYPES_VARIANT:
      encodeVariant(e, *static_cast<const UA_Variant*>(p));
      return;
    case UA_TYPES_DIAGNOSTICINFO:
      encodeDiagnosticInfo(e, *static_cast<const UA_DiagnosticInfo*>(p));
      return;
    default:
      // A non-built-in type needs a member table to be encoded.
      if (!type->members) encodeFail("not a built-in type or structure");
      encodeStructure(e, p, type);
  }
}

void encodeArray(Encoder& e, const void* data, size_t size, const UA_DataType* type) {
  // Only null data with size 0 becomes -1; an empty non-null array is written as count 0.
  if (data == nullptr && size == 0) {
    e.i32(-1);
    return;
  }
  e.i32(checkedCount(size));
  auto* p = static_cast<const char*>(data);
  for (size_t i = 0; i < size; ++i) encodeValue(e, p + i * type->memSize, type);
}

// ---- decoding ----

void decodeString(Decoder& d, UA_String& s) {
  std::int32_t n = d.length(1);
  // A negative length gives a null string, length 0 the empty-array sentinel, so each re-encodes
  // as it arrived: -1 or 0.
  if (n < 0) {
    s = UA_String{0, nullptr};
    return;
  }
  if (n == 0) {
    s = UA_String{0, static_cast<UA_Byte*>(UA_EMPTY_ARRAY_SENTINEL)};
    return;
  }
  // The source bytes are taken from the input, then copied into a new buffer that s owns.
  const std::uint8_t* src = d.take(static_cast<size_t>(n));
  auto* buf = static_cast<UA_Byte*>(allocate(d, static_cast<size_t>(n), 1));
  std::memcpy(buf, src, static_cast<size_t>(n));
  s.data = buf;
  s.length = static_cast<size_t>(n);
}

void decodeGuid(Decoder& d, UA_Guid& g) {
  g.data1 = d.u32();
  g.data2 = d.u16();
  g.data3 = d.u16();
  std::memcpy(g.data4, d.take(8), 8);
}

void decodeNodeId(Decoder& d, UA_NodeId& n) {
  std::uint8_t b = d.u8();
  // A plain node id may not carry the expanded flags.
  if (b & 0xC0) d.fail("node id flags");
  decodeNodeIdBody(d, n, b);
}

void decodeExpandedNodeId(Decoder& d, UA_ExpandedNodeId& n) {
  std::uint8_t b = d.u8();
  // The flag bits are cleared before the body is read, and the optional fields follow it.
  decodeNodeIdBody(d, n.nodeId, b & 0x3F);
  if (b & 0x80) decodeString(d, n.namespaceUri);
  if (b & 0x40) n.serverIndex = d.u32();
}

void decodeQualifiedName(Decoder& d, UA_QualifiedName& q) {
  q.namespaceIndex = d.u16();
  decodeString(d, q.name);
}

void decodeLocalizedText(Decoder& d, UA_LocalizedText& t) {
  std::uint8_t mask = d.u8();
  // Only the locale and text bits are defined.
  if (mask & ~0x03) d.fail("localized text mask");
  if (mask & 0x01) decodeString(d, t.locale);
  if (mask & 0x02) decodeString(d, t.text);
}

void decodeExtensionObject(Decoder& d, UA_ExtensionObject& x) {
  decodeNodeId(d, x.content.typeId);
  std::uint8_t enc = d.u8();
  if (enc == 0) {
    x.encoding = UA_EXTENSIONOBJECT_ENCODED_NOBODY;
    return;
  }
  if (enc != 1 && enc != 2) d.fail("extension object encoding");
  x.encoding = enc == 1 ? UA_EXTENSIONOBJECT_ENCODED_BYTESTRING : UA_EXTENSIONOBJECT_ENCODED_XML;
  decodeString(d, x.content.body);
}

void decodeVariant(Decoder& d, UA_Variant& v) {
  DepthGuard depth(d);
  std::uint8_t mask = d.u8();
  // A zero mask leaves the variant empty.
  if (mask == 0) return;
  // The low six bits are the type id; 0x80 marks an array and 0x40 a dimension list.
  const UA_DataType* type = builtinType(d, mask & 0x3F);
  v.storageType = UA_VARIANT_DATA;
  if (mask & 0x80) {
    v.type = type;
    decodeArray(d, v.data, v.arrayLength, type);
  } else {
    if (type->typeIndex == UA_TYPES_VARIANT) d.fail("scalar variant in a variant");
    // The value is hung on v before decoding, so if decodeValue throws, the zeroed, partly filled
    // value is still owned by v.
    void* p = allocate(d, 1, type->memSize);
    v.type = type;
    v.data = p;
    decodeValue(d, p, type);
  }
  if (mask & 0x40) {
    // Dimensions only describe the flat array; they are read and dropped.
    std::int32_t n = d.length(4);
    // Each dimension is four bytes, so n dimensions skip n * 4 bytes.
    if (n > 0) d.skip(static_cast<size_t>(n) * 4);
  }
}

void decodeDataValue(Decoder& d, UA_DataValue& v) {
  DepthGuard depth(d);
  std::uint8_t mask = d.u8();
  // The two top mask bits are undefined and rejected.
  if (mask & 0xC0) d.fail("data value mask");
  if (mask & 0x01) {
    v.hasValue = true;
    decodeVariant(d, v.value);
  }
  if (mask & 0x02) {
    v.hasStatus = true;
    v.status = d.u32();
  }
  if (mask & 0x04) {
    v.hasSourceTimestamp = true;
    v.sourceTimestamp = d.i64();
  }
  // Source picoseconds come before the server timestamp, in the order encodeDataValue writes them.
  if (mask & 0x10) {
    v.hasSourcePicoseconds = true;
    v.sourcePicoseconds = d.u16();
  }
  if (mask & 0x08) {
    v.hasServerTimestamp = true;
    v.serverTimestamp = d.i64();
  }
  if (mask & 0x20) {
    v.hasServerPicoseconds = true;
    v.serverPicoseconds = d.u16();
  }
}

void decodeDiagnosticInfo(Decoder& d, UA_DiagnosticInfo& di) {
  DepthGuard depth(d);
  std::uint8_t mask = d.u8();
  // The top bit is undefined and rejected.
  if (mask & 0x80) d.fail("diagnostic info mask");
  if (mask & 0x01) {
    di.hasSymbolicId = true;
    di.symbolicId = d.i32();
  }
  if (mask & 0x02) {
    di.hasNamespaceUri = true;
    di.namespaceUri = d.i32();
  }
  if (mask & 0x08) {
    di.hasLocale = true;
    di.locale = d.i32();
  }
  if (mask & 0x04) {
    di.hasLocalizedText = true;
    di.localizedText = d.i32();
  }
  if (mask & 0x10) {
    di.hasAdditionalInfo = true;
    decodeString(d, di.additionalInfo);
  }
  if (mask & 0x20) {
    di.hasInnerStatusCode = true;
    di.innerStatusCode = d.u32();
  }
  if (mask & 0x40) {
    di.hasInnerDiagnosticInfo = true;
    // Each nested level enters its own DepthGuard, so the chain of inner infos is bounded.
    di.innerDiagnosticInfo = static_cast<UA_DiagnosticInfo*>(allocate(d, 1, sizeof(UA_DiagnosticInfo)));
    decodeDiagnosticInfo(d, *di.innerDiagnosticInfo);
  }
}

void decodeValue(Decoder& d, void* p, const UA_DataType* type) {
  switch (type->typeIndex) {
    case UA_TYPES_BOOLEAN:
      *static_cast<bool*>(p) = d.u8() != 0;  // stored as exactly 0 or 1
      return;
    case UA_TYPES_SBYTE:
    case UA_TYPES_BYTE:
      *static_cast<std::uint8_t*>(p) = d.u8();
      return;
    case UA_TYPES_INT16:
    case UA_TYPES_UINT16:
      *static_cast<std::uint16_t*>(p) = d.u16();
      return;
    case UA_TYPES_INT32:
    case UA_TYPES_UINT32:
    case UA_TYPES_STATUSCODE:
      *static_cast<std::uint32_t*>(p) = d.u32();
      return;
    case UA_TYPES_INT64:
    case UA_TYPES_UINT64:
    case UA_TYPES_DATETIME:
      *static_cast<std::uint64_t*>(p) = d.u64();
      return;
    case UA_TYPES_FLOAT:
      *static_cast<float*>(p) = d.f32();
      return;
    case UA_TYPES_DOUBLE:
      *static_cast<double*>(p) = d.f64();
      return;
    case UA_TYPES_STRING:
    case UA_TYPES_BYTESTRING:
    case UA_TYPES_XMLELEMENT:
      decodeString(d, *static_cast<UA_String*>(p));
      return;
    case UA_TYPES_GUID:
      decodeGuid(d, *static_cast<UA_Guid*>(p));
      return;
    case UA_TYPES_NODEID:
      decodeNodeId(d, *static_cast<UA_NodeId*>(p));
      return;
    case UA_TYPES_EXPANDEDNODEID:
      decodeExpandedNodeId(d, *static_cast<UA_ExpandedNodeId*>(p));
      return;
    case UA_TYPES_QUALIFIEDNAME:
      decodeQualifiedName(d, *static_cast<UA_QualifiedName*>(p));
      return;
    case UA_TYPES_LOCALIZEDTEXT:
      decodeLocalizedText(d, *static_cast<UA_LocalizedText*>(p));
      return;
    case UA_TYPES_EXTENSIONOBJECT:
      decodeExtensionObject(d, *static_cast<UA_ExtensionObject*>(p));
      return;
    case UA_TYPES_DATAVALUE:
      decodeDataValue(d, *static_cast<UA_DataValue*>(p));
      return;
    case UA_TYPES_VARIANT:
      decodeVariant(d, *static_cast<UA_Variant*>(p));
      return;
    case UA_TYPES_DIAGNOSTICINFO:
      decodeDiagnosticInfo(d, *static_cast<UA_DiagnosticInfo*>(p));
      return;
    default:
      // Like encoding, a type with no member table cannot be decoded.
      if (!type->members) d.fail("not a built-in type or structure");
      decodeStructure(d, p, type);
  }
}

void decodeArray(Decoder& d, void*& data, size_t& size, const UA_DataType* type) {
  // The element count is read with the type's smallest encoded size.
  std::int32_t n = d.length(minEncodedSize(type));
  if (n < 0) {
    data = nullptr;
    size = 0;
    return;
  }
  if (n == 0) {
    // The sentinel keeps an empty array distinct from a null one, so each re-encodes as it
    // arrived.
    data = UA_EMPTY_ARRAY_SENTINEL;
    size = 0;
    return;
  }
  const auto count = static_cast<size_t>(n);
  void* array = allocate(d, count, type->memSize);
  auto* p = static_cast<char*>(array);
  try {
    for (size_t i = 0; i < count; ++i) decodeValue(d, p + i * type->memSize, type);
  } catch (...) {
    UA_Array_delete(array, count, type);  // elements are zeroed or complete: clearable
    throw;
  }
  // The outputs are set only after every element decoded, so a failure leaves data and size as
  // they were.
  data = array;
  size = count;
}

}  // namespace orv::dax::opcua::codec
