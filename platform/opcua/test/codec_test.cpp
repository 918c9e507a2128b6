// Golden bytes of the binary encoding, both ways, and rejection of malformed input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "TestBytes.h"
#include "codec/Builtins.h"

using namespace orv::dax::opcua::codec;
using opcuatest::hex;
using opcuatest::toHex;

namespace {

// This runs `f` against an Encoder that writes into a fresh buffer and returns the bytes in
// `toHex` text form, such as "00 48".
template <class F>
std::string encoded(F f) {
  std::vector<std::uint8_t> out;
  Encoder e(out);
  f(e);
  return toHex(out);
}

// Decodes one value of `type` and checks that all bytes were used.
struct Decoded {
  // Each instance owns one value allocated with `UA_new` for type `t`. The destructor releases it
  // together with its members through `UA_delete`.
  explicit Decoded(const UA_DataType* t) : type(t), storage(UA_new(t)) {}
  ~Decoded() { UA_delete(storage, type); }
  template <class T>
  T& as() { return *static_cast<T*>(storage); }
  const UA_DataType* type;
  void* storage;
};

// A failed end-of-input check is recorded as a test failure but does not stop the test, so the
// caller still gets the decoded value to inspect.
std::unique_ptr<Decoded> decodeAll(const std::string& bytesHex, int typeIndex) {
  auto bytes = hex(bytesHex);
  auto v = std::make_unique<Decoded>(&UA_TYPES[typeIndex]);
  Decoder d(bytes.data(), bytes.size());
  decodeValue(d, v->storage, v->type);
  EXPECT_TRUE(d.atEnd()) << bytesHex;
  return v;
}

std::string reencode(const Decoded& v) {
  return encoded([&](Encoder& e) { encodeValue(e, v.storage, v.type); });
}

}  // namespace

// Values whose encoding is unique: decode the golden bytes, check, encode back to them.
TEST(CodecGolden, RoundTripTable) {
  struct Case {
    int type;
    std::string bytes;
    std::function<void(Decoded&)> check;
  };
  // The first byte of each NodeId case selects its form. 00 is the two-byte form, with 0x48 = 72.
  // 01 is the four-byte form: a namespace byte, then a 16-bit little-endian id, so 00 d2 08 gives
  // 0x08d2 = 2258. 02 is the full numeric form, with a 16-bit namespace and 32-bit id, so a0 86 01
  // 00 gives 100000. 03, 04 and 05 are the String, Guid and ByteString forms.
  const std::vector<Case> cases = {
      {UA_TYPES_STRING, "06 00 00 00 e6 b0 b4 42 6f 79",
       [](Decoded& v) { EXPECT_EQ(std::string(reinterpret_cast<char*>(v.as<UA_String>().data), 6), "\xe6\xb0\xb4" "Boy"); }},
      {UA_TYPES_STRING, "ff ff ff ff", [](Decoded& v) { EXPECT_EQ(v.as<UA_String>().data, nullptr); }},
      {UA_TYPES_BYTESTRING, "00 00 00 00",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_String>().data, UA_EMPTY_ARRAY_SENTINEL); }},
      {UA_TYPES_DATETIME, "00 c0 89 76 45 3c da 01",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_DateTime>(), 133485408000000000LL); }},
      {UA_TYPES_GUID, "91 2b 96 72 75 fa e6 4a 8d 28 b4 04 dc 7d af 63",
       [](Decoded& v) {
         // The first three fields are little-endian: 91 2b 96 72 gives 0x72962B91, 75 fa gives
         // 0xFA75 and e6 4a gives 0x4AE6. `data4` keeps its eight bytes in order, ending with
         // 0x63.
         EXPECT_EQ(v.as<UA_Guid>().data1, 0x72962B91u);
         EXPECT_EQ(v.as<UA_Guid>().data2, 0xFA75u);
         EXPECT_EQ(v.as<UA_Guid>().data3, 0x4AE6u);
         EXPECT_EQ(v.as<UA_Guid>().data4[7], 0x63);
       }},
      {UA_TYPES_NODEID, "01 00 d2 08", [](Decoded& v) { EXPECT_EQ(v.as<UA_NodeId>().identifier.numeric, 2258u); }},
      {UA_TYPES_NODEID, "00 48", [](Decoded& v) { EXPECT_EQ(v.as<UA_NodeId>().identifier.numeric, 72u); }},
      {UA_TYPES_NODEID, "01 05 01 04",
       [](Decoded& v) {
         // In the four-byte form, the namespace 05 is a single byte and the id bytes 01 04 read
         // little-endian as 0x0401 = 1025.
         EXPECT_EQ(v.as<UA_NodeId>().namespaceIndex, 5);
         EXPECT_EQ(v.as<UA_NodeId>().identifier.numeric, 1025u);
       }},
      {UA_TYPES_NODEID, "02 01 00 a0 86 01 00",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_NodeId>().identifier.numeric, 100000u); }},
      {UA_TYPES_NODEID, "03 04 00 01 00 00 00 41",
       [](Decoded& v) {
         EXPECT_EQ(v.as<UA_NodeId>().identifierType, UA_NODEIDTYPE_STRING);
         EXPECT_EQ(v.as<UA_NodeId>().namespaceIndex, 4);
       }},
      {UA_TYPES_NODEID, "04 02 00 91 2b 96 72 75 fa e6 4a 8d 28 b4 04 dc 7d af 63",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_NodeId>().identifierType, UA_NODEIDTYPE_GUID); }},
      {UA_TYPES_NODEID, "05 00 00 02 00 00 00 10 11",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_NodeId>().identifierType, UA_NODEIDTYPE_BYTESTRING); }},
      {UA_TYPES_EXPANDEDNODEID, "c1 02 10 00 03 00 00 00 75 72 6e 07 00 00 00",
       [](Decoded& v) {
         // Encoding byte 0xc1 is the four-byte form (01) plus the namespace-URI flag 0x80 and the
         // server-index flag 0x40. So id 16 is followed by the 3-byte URI and then server index 7.
         EXPECT_EQ(v.as<UA_ExpandedNodeId>().nodeId.identifier.numeric, 16u);
         EXPECT_EQ(v.as<UA_ExpandedNodeId>().namespaceUri.length, 3u);
         EXPECT_EQ(v.as<UA_ExpandedNodeId>().serverIndex, 7u);
       }},
      {UA_TYPES_QUALIFIEDNAME, "00 00 ff ff ff ff", [](Decoded& v) { EXPECT_EQ(v.as<UA_QualifiedName>().name.data, nullptr); }},
      {UA_TYPES_LOCALIZEDTEXT, "02 0b 00 00 00 74 65 73 74 20 63 6c 69 65 6e 74",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_LocalizedText>().text.length, 11u); }},
      {UA_TYPES_EXTENSIONOBJECT, "01 00 41 01 01 0d 00 00 00 09 00 00 00 61 6e 6f 6e 79 6d 6f 75 73",
       [](Decoded& v) {
         // The type id is in four-byte form, 0x0141 = 321. The encoding byte 01 marks a binary
         // body of 13 bytes: a 4-byte length and 9 characters.
         EXPECT_EQ(v.as<UA_ExtensionObject>().content.typeId.identifier.numeric, 321u);
         EXPECT_EQ(v.as<UA_ExtensionObject>().content.body.length, 13u);
       }},
      {UA_TYPES_EXTENSIONOBJECT, "00 00 00",
       [](Decoded& v) { EXPECT_EQ(v.as<UA_ExtensionObject>().encoding, UA_EXTENSIONOBJECT_ENCODED_NOBODY); }},
      {UA_TYPES_VARIANT, "0b 00 00 00 00 00 00 1d 40",
       [](Decoded& v) {
         ASSERT_TRUE(UA_Variant_hasScalarType(&v.as<UA_Variant>(), &UA_TYPES[UA_TYPES_DOUBLE]));
         EXPECT_EQ(*static_cast<double*>(v.as<UA_Variant>().data), 7.25);
       }},
      {UA_TYPES_VARIANT, "00", [](Decoded& v) { EXPECT_TRUE(UA_Variant_isEmpty(&v.as<UA_Variant>())); }},
      {UA_TYPES_VARIANT, "86 00 00 00 00",
       [](Decoded& v) {
         // 0x86 is the array flag 0x80 with type 6, Int32. A length of 0 must decode to the
         // empty-array sentinel, not null, and re-encode as the same 5 bytes.
         EXPECT_EQ(v.as<UA_Variant>().type, &UA_TYPES[UA_TYPES_INT32]);
         EXPECT_EQ(v.as<UA_Variant>().arrayLength, 0u);
         EXPECT_EQ(v.as<UA_Variant>().data, UA_EMPTY_ARRAY_SENTINEL);
         EXPECT_FALSE(UA_Variant_isScalar(&v.as<UA_Variant>()));
       }},
      {UA_TYPES_DATAVALUE, "01 0b 00 00 00 00 00 00 1d 40",
       [](Decoded& v) {
         EXPECT_TRUE(v.as<UA_DataValue>().hasValue);
         EXPECT_FALSE(v.as<UA_DataValue>().hasSourceTimestamp);
       }},
      // Source picoseconds come before the server timestamp although their bit is higher.
      {UA_TYPES_DATAVALUE,
       "3d 0d d0 ad f1 9f 30 8b dd 01 01 00 00 00 00 00 00 00 c4 22 02 00 00 00 00 00 00 00 c5 22",
       [](Decoded& v) {
         // Mask 0x3d = 0x20 + 0x10 + 0x08 + 0x04 + 0x01 means value, source timestamp, server
         // timestamp, source picoseconds and server picoseconds. The value itself is a DateTime
         // variant with type 0x0d.
         auto& dv = v.as<UA_DataValue>();
         EXPECT_EQ(dv.value.type, &UA_TYPES[UA_TYPES_DATETIME]);
         EXPECT_EQ(dv.sourceTimestamp, 1);
         EXPECT_EQ(dv.sourcePicoseconds, 0x22C4);
         EXPECT_EQ(dv.serverTimestamp, 2);
         EXPECT_EQ(dv.serverPicoseconds, 0x22C5);
       }},
      {UA_TYPES_DATAVALUE, "02 00 00 34 80",
       [](Decoded& v) {
         // Mask 0x02 carries only a status. The bytes 00 00 34 80 read little-endian as
         // 0x80340000.
         EXPECT_TRUE(v.as<UA_DataValue>().hasStatus);
         EXPECT_EQ(v.as<UA_DataValue>().status, UA_STATUSCODE_BADNODEIDUNKNOWN);
       }},
      // Locale (0x08) is written before the localized text (0x04).
      {UA_TYPES_DIAGNOSTICINFO, "7f 01 00 00 00 02 00 00 00 04 00 00 00 03 00 00 00 01 00 00 00 78 00 00 34 80 00",
       [](Decoded& v) {
         // Mask 0x7f sets the seven defined fields. The symbolic id is 1 and the namespace is 2.
         // The locale (4) comes before the localized text (3). The additional info is a 1-byte
         // string, and the inner status is 0x80340000. A final 00 gives an empty inner
         // DiagnosticInfo, which must still be allocated.
         auto& d = v.as<UA_DiagnosticInfo>();
         EXPECT_EQ(d.locale, 4);
         EXPECT_EQ(d.localizedText, 3);
         EXPECT_EQ(d.innerStatusCode, UA_STATUSCODE_BADNODEIDUNKNOWN);
         ASSERT_NE(d.innerDiagnosticInfo, nullptr);
       }},
      {UA_TYPES_STATUSCODE, "00 00 79 80", [](Decoded& v) { EXPECT_EQ(v.as<UA_StatusCode>(), 0x80790000u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto v = decodeAll(c.bytes, c.type);
    c.check(*v);
    // `toHex(hex(...))` normalises the golden text to the exact form `toHex` produces, so only the
    // byte values are compared.
    EXPECT_EQ(reencode(*v), toHex(hex(c.bytes)));
  }
}

// The encoder picks the smallest form that fits. Namespace 0 with an id under 256 takes two bytes.
// Id 631 (0x0277) needs the four-byte form. Namespace 300 (0x012c) does not fit in a byte, so it
// needs the full numeric form. The string form writes a byte length of 6 for three ASCII and three
// multi-byte characters.
TEST(CodecGolden, EncoderPicksCompactNodeIdForms) {
  EXPECT_EQ(encoded([](Encoder& e) { encodeNodeId(e, UA_NODEID_NUMERIC(0, 72)); }), "00 48");
  EXPECT_EQ(encoded([](Encoder& e) { encodeNodeId(e, UA_NODEID_NUMERIC(0, 631)); }), "01 00 77 02");
  EXPECT_EQ(encoded([](Encoder& e) { encodeNodeId(e, UA_NODEID_NUMERIC(300, 1)); }), "02 2c 01 01 00 00 00");
  char a[] = "Hot\xe6\xb0\xb4";
  EXPECT_EQ(encoded([&](Encoder& e) { encodeNodeId(e, UA_NODEID_STRING(5, a)); }),
            "03 05 00 06 00 00 00 48 6f 74 e6 b0 b4");
}

// This form is kept out of the round-trip table because re-encoding the same id yields the compact
// "00 48", not these bytes.
TEST(CodecGolden, NonCompactNodeIdFormsDecodeToTheSameId) {
  auto v = decodeAll("02 00 00 48 00 00 00", UA_TYPES_NODEID);
  const UA_NodeId expected = UA_NODEID_NUMERIC(0, 72);
  EXPECT_TRUE(UA_NodeId_equal(&v->as<UA_NodeId>(), &expected));
}

// 0xc6 means an array with dimensions, of Int32. Six elements 1 to 6 follow, then two dimensions,
// 2 and 3, whose product 2 × 3 = 6 matches. The decoder keeps only the flat six values.
TEST(CodecGolden, MatrixVariantIsFlatAndDimensionsAreDropped) {
  auto v = decodeAll("c6 06 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 "
                     "02 00 00 00 02 00 00 00 03 00 00 00",
                     UA_TYPES_VARIANT);
  auto& var = v->as<UA_Variant>();
  ASSERT_EQ(var.arrayLength, 6u);
  EXPECT_EQ(var.arrayDimensionsSize, 0u);
  EXPECT_EQ(static_cast<std::int32_t*>(var.data)[5], 6);
}

// 0x81 is a Boolean array. Its raw bytes 02, 00 and ff must be normalised to 1, 0 and 1.
TEST(CodecGolden, DecodedBooleansAreZeroOrOne) {
  auto v = decodeAll("81 03 00 00 00 02 00 ff", UA_TYPES_VARIANT);
  auto* bytes = static_cast<std::uint8_t*>(v->as<UA_Variant>().data);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 1);
}

// Type id 0x1a = 26 lies past the built-in ids. Its payload, a 2-byte length followed by 01 02, is
// read as a ByteString.
TEST(CodecGolden, UnassignedVariantTypeIdsReadAsByteStrings) {
  auto v = decodeAll("1a 02 00 00 00 01 02", UA_TYPES_VARIANT);
  EXPECT_EQ(v->as<UA_Variant>().type, &UA_TYPES[UA_TYPES_BYTESTRING]);
}

// Every built-in type as scalar and as array survives encode then decode.
TEST(CodecGolden, EveryBuiltinTypeRoundTripsInAVariant) {
  for (int t = 0; t < UA_BUILTIN_TYPES_COUNT; ++t) {
    if (t == UA_TYPES_VARIANT) continue;  // only as an array element
    SCOPED_TRACE(UA_TYPES[t].typeName);
    UA_Variant scalar;
    void* value = UA_new(&UA_TYPES[t]);
    // Most values stay default-initialised. Boolean and Double get non-default values so those
    // encodings carry something other than zero.
    if (t == UA_TYPES_BOOLEAN) *static_cast<bool*>(value) = true;
    if (t == UA_TYPES_DOUBLE) *static_cast<double*>(value) = -0.5;
    UA_Variant_setScalar(&scalar, value, &UA_TYPES[t]);
    std::vector<std::uint8_t> once;
    Encoder e(once);
    encodeVariant(e, scalar);
    Decoder d(once.data(), once.size());
    UA_Variant back{};
    decodeVariant(d, back);
    EXPECT_TRUE(d.atEnd());
    EXPECT_EQ(back.type, &UA_TYPES[t]);
    EXPECT_TRUE(UA_Variant_isScalar(&back));
    std::vector<std::uint8_t> twice;
    Encoder e2(twice);
    encodeVariant(e2, back);
    EXPECT_EQ(once, twice);
    UA_Variant_clear(&back);
    UA_Variant_clear(&scalar);

    UA_Variant array;
    UA_Variant_setArray(&array, UA_Array_new(3, &UA_TYPES[t]), 3, &UA_TYPES[t]);
    std::vector<std::uint8_t> arr;
    Encoder e3(arr);
    encodeVariant(e3, array);
    Decoder d3(arr.data(), arr.size());
    UA_Variant arrBack{};
    decodeVariant(d3, arrBack);
    EXPECT_EQ(arrBack.arrayLength, 3u);
    EXPECT_EQ(arr[0], static_cast<std::uint8_t>((t + 1) | 0x80));
    UA_Variant_clear(&arrBack);
    UA_Variant_clear(&array);
  }
}

// Each input must raise `CodecError` with BADDECODINGERROR. A case that decodes without throwing
// is reported as "accepted".
TEST(CodecMalformed, RejectedWithDecodingError) {
  struct Case {
    int type;
    const char* bytes;
  };
  // In the last two cases the mask uses bits the type does not define: 0x04 for LocalizedText, and
  // 0x80 for DiagnosticInfo.
  const std::vector<Case> cases = {
      {UA_TYPES_STRING, "05 00 00 00 41"},              // longer than the rest
      {UA_TYPES_STRING, "fe ff ff ff"},                 // negative length other than -1
      {UA_TYPES_UINT32, "01 02 03"},                    // truncated
      {UA_TYPES_NODEID, "06 00"},                       // unknown node id form
      {UA_TYPES_NODEID, "80 00"},                       // expanded flags in a node id
      {UA_TYPES_VARIANT, "ff ff ff ff 7f"},             // absurd array length
      {UA_TYPES_VARIANT, "98 ff ff ff 7f 00"},          // array length beyond the message
      {UA_TYPES_VARIANT, "18 00"},                      // scalar variant inside a variant
      {UA_TYPES_VARIANT, "20 00"},                      // type id 32
      {UA_TYPES_VARIANT, "40"},                         // dimensions without type
      {UA_TYPES_EXTENSIONOBJECT, "00 00 05"},           // unknown body encoding
      {UA_TYPES_DATAVALUE, "c0"},                       // unknown mask bits
      {UA_TYPES_LOCALIZEDTEXT, "04"},
      {UA_TYPES_DIAGNOSTICINFO, "80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto bytes = hex(c.bytes);
    Decoded v(&UA_TYPES[c.type]);
    Decoder d(bytes.data(), bytes.size());
    try {
      decodeValue(d, v.storage, v.type);
      ADD_FAILURE() << "accepted";
    } catch (const CodecError& e) {
      EXPECT_EQ(e.code(), UA_STATUSCODE_BADDECODINGERROR);
    }
  }
}

// The group "98 01 00 00 00" is a Variant array (0x80 | 24) holding one element. Repeating it 100
// times, then ending with an empty variant, nests 100 levels deep, and the decoder must throw
// before reaching the bottom.
TEST(CodecMalformed, DeepNestingStopsAtTheLimit) {
  // Variant arrays of one variant, nested far deeper than allowed.
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 100; ++i) {
    for (auto b : hex("98 01 00 00 00")) bytes.push_back(b);
  }
  bytes.push_back(0);
  Decoded v(&UA_TYPES[UA_TYPES_VARIANT]);
  Decoder d(bytes.data(), bytes.size());
  EXPECT_THROW(decodeValue(d, v.storage, v.type), CodecError);
}

TEST(CodecMalformed, AllocationIsBoundedByTheInput) {
  // 400000 null variants are 400 kB of input but 19 MB of memory: over the budget.
  std::vector<std::uint8_t> bytes = hex("98 80 1a 06 00");
  bytes.resize(bytes.size() + 400000, 0);
  Decoded v(&UA_TYPES[UA_TYPES_VARIANT]);
  Decoder d(bytes.data(), bytes.size());
  EXPECT_THROW(decodeValue(d, v.storage, v.type), CodecError);
}
