// Every structure of UA_TYPES survives copy, clear and an encode/decode round trip with
// nothing dropped: the copy and the decoded value encode to the original's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestBytes.h"
#include "codec/Builtins.h"

using namespace orv::dax::opcua::codec;

namespace {

// How array members are filled: two elements, the empty array, the null array.
enum class Arrays { Two, Empty, Null };

// Declared ahead because fill and fillBuiltin call each other for nested members.
void fill(void* p, const UA_DataType* type, Arrays arrays);

UA_String text(const char* s) { return UA_String_fromChars(s); }

// Gives each builtin type a value other than its zero default, so a field dropped by copy or codec
// changes the encoded bytes.
void fillBuiltin(void* p, const UA_DataType* type, Arrays arrays) {
  switch (type->typeIndex) {
    case UA_TYPES_BOOLEAN: *static_cast<bool*>(p) = true; return;
    case UA_TYPES_STRING:
    case UA_TYPES_BYTESTRING:
    case UA_TYPES_XMLELEMENT: *static_cast<UA_String*>(p) = text("some text"); return;
    // Sets both the first and the last part of the Guid.
    case UA_TYPES_GUID: static_cast<UA_Guid*>(p)->data4[7] = 9; static_cast<UA_Guid*>(p)->data1 = 7; return;
    case UA_TYPES_FLOAT: *static_cast<float*>(p) = 1.5f; return;
    case UA_TYPES_DOUBLE: *static_cast<double*>(p) = -2.25; return;
    case UA_TYPES_NODEID: *static_cast<UA_NodeId*>(p) = UA_NODEID_STRING_ALLOC(4, "IMPLEMENTATIONS.node"); return;
    case UA_TYPES_EXPANDEDNODEID: {
      auto* e = static_cast<UA_ExpandedNodeId*>(p);
      e->nodeId = UA_NODEID_STRING_ALLOC(2, "expanded");
      e->namespaceUri = text("urn:ns");
      e->serverIndex = 3;
      return;
    }
    case UA_TYPES_QUALIFIEDNAME:
      static_cast<UA_QualifiedName*>(p)->namespaceIndex = 1;
      static_cast<UA_QualifiedName*>(p)->name = text("Default Binary");
      return;
    case UA_TYPES_LOCALIZEDTEXT:
      static_cast<UA_LocalizedText*>(p)->locale = text("en");
      static_cast<UA_LocalizedText*>(p)->text = text("words");
      return;
    // An already-encoded body, so its bytes pass through copy and codec as they are.
    case UA_TYPES_EXTENSIONOBJECT: {
      auto* x = static_cast<UA_ExtensionObject*>(p);
      x->encoding = UA_EXTENSIONOBJECT_ENCODED_BYTESTRING;
      x->content.typeId = UA_NODEID_NUMERIC(0, 321);
      x->content.body = text("body");
      return;
    }
    case UA_TYPES_VARIANT: {
      auto* v = static_cast<UA_Variant*>(p);
      // In the Null mode the variant has a type but no data: a null array. This is distinct from
      // the empty array that the other branch makes for n = 0.
      if (arrays == Arrays::Null) {  // typed null array
        v->type = &UA_TYPES[UA_TYPES_DOUBLE];
        v->storageType = UA_VARIANT_DATA;
        return;
      }
      const size_t n = arrays == Arrays::Two ? 2 : 0;
      void* data = UA_Array_new(n, &UA_TYPES[UA_TYPES_STRING]);
      for (size_t i = 0; i < n; ++i) static_cast<UA_String*>(data)[i] = text(i ? "b" : "a");
      UA_Variant_setArray(v, data, n, &UA_TYPES[UA_TYPES_STRING]);
      return;
    }
    // Every optional flag is set, so each optional DataValue field is written and read back.
    case UA_TYPES_DATAVALUE: {
      auto* d = static_cast<UA_DataValue*>(p);
      auto* x = static_cast<double*>(UA_new(&UA_TYPES[UA_TYPES_DOUBLE]));
      *x = 7.25;
      UA_Variant_setScalar(&d->value, x, &UA_TYPES[UA_TYPES_DOUBLE]);
      d->hasValue = d->hasStatus = d->hasSourceTimestamp = d->hasSourcePicoseconds = true;
      d->status = UA_STATUSCODE_BADNODEIDUNKNOWN;
      d->sourceTimestamp = 116444736015000000LL;
      d->sourcePicoseconds = 5960;
      return;
    }
    // A nested inner DiagnosticInfo exercises ownership of a pointer member through copy, clear
    // and decode.
    case UA_TYPES_DIAGNOSTICINFO: {
      auto* d = static_cast<UA_DiagnosticInfo*>(p);
      d->hasSymbolicId = d->hasAdditionalInfo = d->hasInnerDiagnosticInfo = true;
      d->symbolicId = 4;
      d->additionalInfo = text("why");
      d->innerDiagnosticInfo = UA_DiagnosticInfo_new();
      d->innerDiagnosticInfo->hasInnerStatusCode = true;
      d->innerDiagnosticInfo->innerStatusCode = UA_STATUSCODE_BADTIMEOUT;
      return;
    }
    default:  // plain numbers, date-times, status codes: a non-zero pattern
      // Every byte is set to 0x11, so the value is non-zero whatever its width.
      std::memset(p, 0x11, type->memSize);
  }
}

// Structured types recurse through their member table; types without members are builtins and are
// filled directly.
void fill(void* p, const UA_DataType* type, Arrays arrays) {
  if (!type->members) {
    fillBuiltin(p, type, arrays);
    return;
  }
  for (size_t i = 0; i < type->membersSize; ++i) {
    const UA_DataTypeMember& m = type->members[i];
    const UA_DataType* memberType = &UA_TYPES[m.memberTypeIndex];
    auto* base = static_cast<char*>(p);
    if (!m.isArray) {
      fill(base + m.offset, memberType, arrays);
      continue;
    }
    // An array member keeps its pointer and its length at two separate offsets.
    auto& data = *reinterpret_cast<void**>(base + m.offset);
    auto& size = *reinterpret_cast<size_t*>(base + m.sizeOffset);
    // In Null mode both stay zero as UA_new left them, which gives a null array rather than an
    // empty one.
    if (arrays == Arrays::Null) continue;
    size = arrays == Arrays::Two ? 2 : 0;
    data = UA_Array_new(size, memberType);
    // Elements are memSize apart. With Two, each of the 2 elements is itself filled in the same
    // mode.
    for (size_t e = 0; e < size; ++e) fill(static_cast<char*>(data) + e * memberType->memSize, memberType, arrays);
  }
}

std::vector<std::uint8_t> encode(const void* p, const UA_DataType* type) {
  std::vector<std::uint8_t> out;
  Encoder e(out);
  encodeValue(e, p, type);
  return out;
}

}  // namespace

// Covers only the structured types, those after the builtins. Each one is tried with arrays of two
// elements, empty and null.
TEST(Structures, CopyClearAndRoundTripDropNothing) {
  for (int t = UA_BUILTIN_TYPES_COUNT; t < UA_TYPES_COUNT; ++t) {
    const UA_DataType* type = &UA_TYPES[t];
    ASSERT_NE(type->members, nullptr) << type->typeName;
    for (Arrays arrays : {Arrays::Two, Arrays::Empty, Arrays::Null}) {
      SCOPED_TRACE(std::string(type->typeName) + " arrays " + std::to_string(static_cast<int>(arrays)));
      void* original = UA_new(type);
      fill(original, type, arrays);
      // These bytes are the reference that the copy and the decoded value must match.
      const auto bytes = encode(original, type);

      void* copy = UA_new(type);
      ASSERT_EQ(UA_copy(original, copy, type), UA_STATUSCODE_GOOD);
      EXPECT_EQ(opcuatest::toHex(encode(copy, type)), opcuatest::toHex(bytes));

      // Clearing must free every part and leave all memSize bytes zero.
      UA_clear(original, type);
      const std::vector<char> zeros(type->memSize, 0);
      EXPECT_EQ(std::memcmp(original, zeros.data(), type->memSize), 0);
      // The copy still encodes to the same bytes after the original is cleared, so it shares no
      // memory with the original.
      EXPECT_EQ(encode(copy, type), bytes);  // the copy owns all of its parts

      void* decoded = UA_new(type);
      Decoder d(bytes.data(), bytes.size());
      decodeValue(d, decoded, type);
      // The decoder must consume exactly the bytes that were encoded.
      EXPECT_TRUE(d.atEnd());
      EXPECT_EQ(encode(decoded, type), bytes);

      UA_delete(decoded, type);
      UA_delete(copy, type);
      UA_delete(original, type);
    }
  }
}

// Decodes prefixes of 0, 7, 14, … bytes of a full CallResponse. Each must throw CodecError and
// leave a partly built value that UA_delete can free.
TEST(Structures, TruncatedInputLeavesAClearableValue) {
  const UA_DataType* type = &UA_TYPES[UA_TYPES_CALLRESPONSE];
  void* full = UA_new(type);
  fill(full, type, Arrays::Two);
  const auto bytes = encode(full, type);
  UA_delete(full, type);
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    void* partial = UA_new(type);
    Decoder d(bytes.data(), cut);
    EXPECT_THROW(decodeValue(d, partial, type), CodecError) << cut;
    UA_delete(partial, type);  // ASan: no leak, no double free
  }
}
