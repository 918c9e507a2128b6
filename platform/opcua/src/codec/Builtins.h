// Binary encoding of the 25 built-in types and of the structures (by their member tables)
// into and out of the value structures.
#pragma once

#include <open62541/types.h>

#include "codec/Decoder.h"
#include "codec/Encoder.h"

namespace orv::dax::opcua::codec {

// Smallest encoded size of one value of a built-in type (bounds array lengths).
std::size_t minEncodedSize(const UA_DataType* type);

void encodeString(Encoder& e, const UA_String& s);
void encodeGuid(Encoder& e, const UA_Guid& g);
void encodeNodeId(Encoder& e, const UA_NodeId& n);
void encodeExpandedNodeId(Encoder& e, const UA_ExpandedNodeId& n);
void encodeQualifiedName(Encoder& e, const UA_QualifiedName& q);
void encodeLocalizedText(Encoder& e, const UA_LocalizedText& t);
void encodeExtensionObject(Encoder& e, const UA_ExtensionObject& x);
void encodeVariant(Encoder& e, const UA_Variant& v);
void encodeDataValue(Encoder& e, const UA_DataValue& v);
void encodeDiagnosticInfo(Encoder& e, const UA_DiagnosticInfo& d);
// Any entry of UA_TYPES.
void encodeValue(Encoder& e, const void* value, const UA_DataType* type);
// Int32 count + elements; a null data pointer with size 0 is the null array.
void encodeArray(Encoder& e, const void* data, size_t size, const UA_DataType* type);

// Decoders write into zero-initialised targets and leave them clearable on failure.
void decodeString(Decoder& d, UA_String& s);
void decodeGuid(Decoder& d, UA_Guid& g);
void decodeNodeId(Decoder& d, UA_NodeId& n);
void decodeExpandedNodeId(Decoder& d, UA_ExpandedNodeId& n);
void decodeQualifiedName(Decoder& d, UA_QualifiedName& q);
void decodeLocalizedText(Decoder& d, UA_LocalizedText& t);
void decodeExtensionObject(Decoder& d, UA_ExtensionObject& x);
void decodeVariant(Decoder& d, UA_Variant& v);
void decodeDataValue(Decoder& d, UA_DataValue& v);
void decodeDiagnosticInfo(Decoder& d, UA_DiagnosticInfo& di);
void decodeValue(Decoder& d, void* value, const UA_DataType* type);
void decodeArray(Decoder& d, void*& data, size_t& size, const UA_DataType* type);

template <class T>
void decodeArrayOf(Decoder& d, T*& data, size_t& size, int typeIndex) {
  void* p = nullptr;
  data = nullptr;
  size = 0;
  decodeArray(d, p, size, &UA_TYPES[typeIndex]);
  data = static_cast<T*>(p);
}

}  // namespace orv::dax::opcua::codec
