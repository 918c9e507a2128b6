// OPC UA value types with the names and memory layout conventions the bindings expect.
// Values are plain structures; heap parts are owned through malloc/free and released
// with the matching *_clear / *_delete functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include <open62541/statuscodes.h>

using UA_Boolean = bool;
using UA_SByte = std::int8_t;
using UA_Byte = std::uint8_t;
using UA_Int16 = std::int16_t;
using UA_UInt16 = std::uint16_t;
using UA_Int32 = std::int32_t;
using UA_UInt32 = std::uint32_t;
using UA_Int64 = std::int64_t;
using UA_UInt64 = std::uint64_t;
using UA_Float = float;
using UA_Double = double;
using UA_DateTime = std::int64_t;
using UA_StatusCode = std::uint32_t;

// Data pointer of an empty (non-null) array.
#define UA_EMPTY_ARRAY_SENTINEL ((void*)0x01)

// 100 ns ticks between 1601-01-01 and 1970-01-01.
#define UA_DATETIME_UNIX_EPOCH ((UA_DateTime)116444736000000000LL)
#define UA_DATETIME_SEC ((UA_DateTime)10000000LL)
#define UA_DATETIME_MSEC ((UA_DateTime)10000LL)

struct UA_String {
  size_t length;
  UA_Byte* data;
};
using UA_ByteString = UA_String;
using UA_XmlElement = UA_String;

struct UA_Guid {
  UA_UInt32 data1;
  UA_UInt16 data2;
  UA_UInt16 data3;
  UA_Byte data4[8];
};

enum UA_NodeIdType {
  UA_NODEIDTYPE_NUMERIC = 0,
  UA_NODEIDTYPE_STRING = 3,
  UA_NODEIDTYPE_GUID = 4,
  UA_NODEIDTYPE_BYTESTRING = 5
};

struct UA_NodeId {
  UA_UInt16 namespaceIndex;
  UA_NodeIdType identifierType;
  union {
    UA_UInt32 numeric;
    UA_String string;
    UA_Guid guid;
    UA_ByteString byteString;
  } identifier;
};

struct UA_ExpandedNodeId {
  UA_NodeId nodeId;
  UA_String namespaceUri;
  UA_UInt32 serverIndex;
};

struct UA_QualifiedName {
  UA_UInt16 namespaceIndex;
  UA_String name;
};

struct UA_LocalizedText {
  UA_String locale;
  UA_String text;
};

enum UA_ExtensionObjectEncoding {
  UA_EXTENSIONOBJECT_ENCODED_NOBODY = 0,
  UA_EXTENSIONOBJECT_ENCODED_BYTESTRING = 1,
  UA_EXTENSIONOBJECT_ENCODED_XML = 2
};

// Structures inside extension objects stay in their encoded form.
struct UA_ExtensionObject {
  UA_ExtensionObjectEncoding encoding;
  struct {
    UA_NodeId typeId;
    UA_ByteString body;
  } content;
};

// A member of a structure: its UA_TYPES entry and where it lies. An array member is a
// pointer at `offset` with its element count (size_t) at `sizeOffset`.
struct UA_DataTypeMember {
  const char* memberName;
  UA_UInt16 memberTypeIndex;
  size_t offset;
  size_t sizeOffset;
  UA_Boolean isArray;
};

struct UA_DataType {
  const char* typeName;
  UA_NodeId typeId;
  UA_UInt32 memSize;
  UA_UInt16 typeIndex;
  UA_Boolean pointerFree;
  const UA_DataTypeMember* members;  // structures only, in encoding order
  UA_Byte membersSize;
};

enum UA_VariantStorageType { UA_VARIANT_DATA = 0, UA_VARIANT_DATA_NODELETE = 1 };

struct UA_Variant {
  const UA_DataType* type;
  UA_VariantStorageType storageType;
  size_t arrayLength;
  void* data;
  size_t arrayDimensionsSize;
  UA_UInt32* arrayDimensions;
};

struct UA_DataValue {
  UA_Variant value;
  UA_DateTime sourceTimestamp;
  UA_DateTime serverTimestamp;
  UA_UInt16 sourcePicoseconds;
  UA_UInt16 serverPicoseconds;
  UA_StatusCode status;
  UA_Boolean hasValue : 1;
  UA_Boolean hasStatus : 1;
  UA_Boolean hasSourceTimestamp : 1;
  UA_Boolean hasServerTimestamp : 1;
  UA_Boolean hasSourcePicoseconds : 1;
  UA_Boolean hasServerPicoseconds : 1;
};

struct UA_DiagnosticInfo {
  UA_Boolean hasSymbolicId : 1;
  UA_Boolean hasNamespaceUri : 1;
  UA_Boolean hasLocalizedText : 1;
  UA_Boolean hasLocale : 1;
  UA_Boolean hasAdditionalInfo : 1;
  UA_Boolean hasInnerStatusCode : 1;
  UA_Boolean hasInnerDiagnosticInfo : 1;
  UA_Int32 symbolicId;
  UA_Int32 namespaceUri;
  UA_Int32 localizedText;
  UA_Int32 locale;
  UA_String additionalInfo;
  UA_StatusCode innerStatusCode;
  UA_DiagnosticInfo* innerDiagnosticInfo;
};

// Type table: the 25 built-in types (index = built-in id - 1), then the structures.
#define UA_TYPES_BOOLEAN 0
#define UA_TYPES_SBYTE 1
#define UA_TYPES_BYTE 2
#define UA_TYPES_INT16 3
#define UA_TYPES_UINT16 4
#define UA_TYPES_INT32 5
#define UA_TYPES_UINT32 6
#define UA_TYPES_INT64 7
#define UA_TYPES_UINT64 8
#define UA_TYPES_FLOAT 9
#define UA_TYPES_DOUBLE 10
#define UA_TYPES_STRING 11
#define UA_TYPES_DATETIME 12
#define UA_TYPES_GUID 13
#define UA_TYPES_BYTESTRING 14
#define UA_TYPES_XMLELEMENT 15
#define UA_TYPES_NODEID 16
#define UA_TYPES_EXPANDEDNODEID 17
#define UA_TYPES_STATUSCODE 18
#define UA_TYPES_QUALIFIEDNAME 19
#define UA_TYPES_LOCALIZEDTEXT 20
#define UA_TYPES_EXTENSIONOBJECT 21
#define UA_TYPES_DATAVALUE 22
#define UA_TYPES_VARIANT 23
#define UA_TYPES_DIAGNOSTICINFO 24
#define UA_BUILTIN_TYPES_COUNT 25

// The service structures the bindings build or read, their UA_TYPES indices and
// UA_TYPES_COUNT, generated at build time from data/Opc.Ua.Types.bsd.
#include <open62541/types_generated.h>

extern const UA_DataType UA_TYPES[UA_TYPES_COUNT];

// Generic operations over any entry of UA_TYPES.
void UA_init(void* p, const UA_DataType* type);
void* UA_new(const UA_DataType* type);
void UA_clear(void* p, const UA_DataType* type);
void UA_delete(void* p, const UA_DataType* type);
UA_StatusCode UA_copy(const void* src, void* dst, const UA_DataType* type);
void* UA_Array_new(size_t size, const UA_DataType* type);
void UA_Array_delete(void* p, size_t size, const UA_DataType* type);
UA_StatusCode UA_Array_copy(const void* src, size_t size, void** dst, const UA_DataType* type);

#define UA_DECLARE_TYPE_FUNCTIONS(NAME, INDEX)                                                          \
  inline void NAME##_init(NAME* p) { UA_init(p, &UA_TYPES[INDEX]); }                                   \
  inline NAME* NAME##_new() { return static_cast<NAME*>(UA_new(&UA_TYPES[INDEX])); }                    \
  inline void NAME##_clear(NAME* p) { UA_clear(p, &UA_TYPES[INDEX]); }                                 \
  inline void NAME##_delete(NAME* p) { UA_delete(p, &UA_TYPES[INDEX]); }                               \
  inline UA_StatusCode NAME##_copy(const NAME* src, NAME* dst) { return UA_copy(src, dst, &UA_TYPES[INDEX]); }

UA_DECLARE_TYPE_FUNCTIONS(UA_String, UA_TYPES_STRING)
UA_DECLARE_TYPE_FUNCTIONS(UA_Guid, UA_TYPES_GUID)
UA_DECLARE_TYPE_FUNCTIONS(UA_NodeId, UA_TYPES_NODEID)
UA_DECLARE_TYPE_FUNCTIONS(UA_ExpandedNodeId, UA_TYPES_EXPANDEDNODEID)
UA_DECLARE_TYPE_FUNCTIONS(UA_QualifiedName, UA_TYPES_QUALIFIEDNAME)
UA_DECLARE_TYPE_FUNCTIONS(UA_LocalizedText, UA_TYPES_LOCALIZEDTEXT)
UA_DECLARE_TYPE_FUNCTIONS(UA_ExtensionObject, UA_TYPES_EXTENSIONOBJECT)
UA_DECLARE_TYPE_FUNCTIONS(UA_DataValue, UA_TYPES_DATAVALUE)
UA_DECLARE_TYPE_FUNCTIONS(UA_Variant, UA_TYPES_VARIANT)
UA_DECLARE_TYPE_FUNCTIONS(UA_DiagnosticInfo, UA_TYPES_DIAGNOSTICINFO)
UA_STRUCTURE_TYPES(UA_DECLARE_TYPE_FUNCTIONS)

#undef UA_DECLARE_TYPE_FUNCTIONS

// Variants.
// A scalar has array length 0 and a real data pointer; anything else with a type is an array.
inline bool UA_Variant_isEmpty(const UA_Variant* v) { return v->type == nullptr; }
inline bool UA_Variant_isScalar(const UA_Variant* v) {
  return v->arrayLength == 0 && v->data > UA_EMPTY_ARRAY_SENTINEL;
}
inline bool UA_Variant_hasScalarType(const UA_Variant* v, const UA_DataType* type) {
  return UA_Variant_isScalar(v) && v->type == type;
}
// Take ownership of p / array (storage UA_VARIANT_DATA).
void UA_Variant_setScalar(UA_Variant* v, void* p, const UA_DataType* type);
void UA_Variant_setArray(UA_Variant* v, void* array, size_t size, const UA_DataType* type);
UA_StatusCode UA_Variant_setScalarCopy(UA_Variant* v, const void* p, const UA_DataType* type);
UA_StatusCode UA_Variant_setArrayCopy(UA_Variant* v, const void* array, size_t size, const UA_DataType* type);

// Strings and node ids.
UA_String UA_String_fromChars(const char* text);
bool UA_String_equal(const UA_String* a, const UA_String* b);
bool UA_NodeId_equal(const UA_NodeId* a, const UA_NodeId* b);
bool UA_NodeId_isNull(const UA_NodeId* n);
UA_NodeId UA_NODEID_NUMERIC(UA_UInt16 ns, UA_UInt32 id);
// Refers to the characters without copying them.
UA_NodeId UA_NODEID_STRING(UA_UInt16 ns, char* chars);
UA_NodeId UA_NODEID_STRING_ALLOC(UA_UInt16 ns, const char* chars);

// Current time in 100 ns ticks since 1601.
UA_DateTime UA_DateTime_now();

// Name of a status code from the standard's table, "Unknown StatusCode" otherwise.
const char* UA_StatusCode_name(UA_StatusCode code);
inline bool UA_StatusCode_isBad(UA_StatusCode code) { return (code & 0x80000000u) != 0; }
inline bool UA_StatusCode_isGood(UA_StatusCode code) { return (code & 0xC0000000u) == 0; }
inline bool UA_StatusCode_isUncertain(UA_StatusCode code) { return (code & 0xC0000000u) == 0x40000000u; }
