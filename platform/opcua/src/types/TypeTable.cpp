/*
 * Defines the built-in data-type table that the UA_TYPES_* constants index. Each entry gives a
 * type name, its namespace-0 node id, its in-memory size, its own index and a flag. The flag is
 * true only for Boolean through Double, DateTime, Guid and StatusCode. Elements take their index
 * from their position in the initialiser, so the order must follow the UA_TYPES_* values;
 * otherwise UA_TYPES[UA_TYPES_X] returns another type's entry. The table is compared by address
 * elsewhere, for example by checking a decoded variant's type against
 * &UA_TYPES[UA_TYPES_DATETIME].
 */
#include <open62541/types.h>

namespace {
// Builds a numeric node id in namespace 0 and is constexpr, so the table can be filled from
// constant expressions. The {} initialiser zeroes every field and the whole identifier union
// before the numeric member is set, so no byte is left indeterminate.
constexpr UA_NodeId ns0(UA_UInt32 id) {
  UA_NodeId n{};
  n.namespaceIndex = 0;
  n.identifierType = UA_NODEIDTYPE_NUMERIC;
  n.identifier.numeric = id;
  return n;
}
}  // namespace

// typeId holds the DataType node of namespace 0.
const UA_DataType UA_TYPES[UA_TYPES_COUNT] = {
    {"Boolean", ns0(1), sizeof(UA_Boolean), UA_TYPES_BOOLEAN, true},
    {"SByte", ns0(2), sizeof(UA_SByte), UA_TYPES_SBYTE, true},
    {"Byte", ns0(3), sizeof(UA_Byte), UA_TYPES_BYTE, true},
    {"Int16", ns0(4), sizeof(UA_Int16), UA_TYPES_INT16, true},
    {"UInt16", ns0(5), sizeof(UA_UInt16), UA_TYPES_UINT16, true},
    {"Int32", ns0(6), sizeof(UA_Int32), UA_TYPES_INT32, true},
    {"UInt32", ns0(7), sizeof(UA_UInt32), UA_TYPES_UINT32, true},
    {"Int64", ns0(8), sizeof(UA_Int64), UA_TYPES_INT64, true},
    {"UInt64", ns0(9), sizeof(UA_UInt64), UA_TYPES_UINT64, true},
    {"Float", ns0(10), sizeof(UA_Float), UA_TYPES_FLOAT, true},
    {"Double", ns0(11), sizeof(UA_Double), UA_TYPES_DOUBLE, true},
    {"String", ns0(12), sizeof(UA_String), UA_TYPES_STRING, false},
    {"DateTime", ns0(13), sizeof(UA_DateTime), UA_TYPES_DATETIME, true},
    {"Guid", ns0(14), sizeof(UA_Guid), UA_TYPES_GUID, true},
    {"ByteString", ns0(15), sizeof(UA_ByteString), UA_TYPES_BYTESTRING, false},
    {"XmlElement", ns0(16), sizeof(UA_XmlElement), UA_TYPES_XMLELEMENT, false},
    {"NodeId", ns0(17), sizeof(UA_NodeId), UA_TYPES_NODEID, false},
    {"ExpandedNodeId", ns0(18), sizeof(UA_ExpandedNodeId), UA_TYPES_EXPANDEDNODEID, false},
    {"StatusCode", ns0(19), sizeof(UA_StatusCode), UA_TYPES_STATUSCODE, true},
    {"QualifiedName", ns0(20), sizeof(UA_QualifiedName), UA_TYPES_QUALIFIEDNAME, false},
    {"LocalizedText", ns0(21), sizeof(UA_LocalizedText), UA_TYPES_LOCALIZEDTEXT, false},
    {"ExtensionObject", ns0(22), sizeof(UA_ExtensionObject), UA_TYPES_EXTENSIONOBJECT, false},
    {"DataValue", ns0(23), sizeof(UA_DataValue), UA_TYPES_DATAVALUE, false},
    {"Variant", ns0(24), sizeof(UA_Variant), UA_TYPES_VARIANT, false},
    {"DiagnosticInfo", ns0(25), sizeof(UA_DiagnosticInfo), UA_TYPES_DIAGNOSTICINFO, false},
    {"ReadValueId", ns0(626), sizeof(UA_ReadValueId), UA_TYPES_READVALUEID, false},
    {"WriteValue", ns0(668), sizeof(UA_WriteValue), UA_TYPES_WRITEVALUE, false},
    {"CallMethodRequest", ns0(704), sizeof(UA_CallMethodRequest), UA_TYPES_CALLMETHODREQUEST, false},
    {"CallMethodResult", ns0(707), sizeof(UA_CallMethodResult), UA_TYPES_CALLMETHODRESULT, false},
    {"ResponseHeader", ns0(392), sizeof(UA_ResponseHeader), UA_TYPES_RESPONSEHEADER, false},
    {"ReadResponse", ns0(632), sizeof(UA_ReadResponse), UA_TYPES_READRESPONSE, false},
    {"WriteResponse", ns0(674), sizeof(UA_WriteResponse), UA_TYPES_WRITERESPONSE, false},
    {"CallResponse", ns0(713), sizeof(UA_CallResponse), UA_TYPES_CALLRESPONSE, false},
};
