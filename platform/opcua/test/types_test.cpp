// Value layer: type table, status code names, variant semantics, copies.
#include <gtest/gtest.h>

#include <cstring>

#include <open62541/types.h>

TEST(StatusCodeName, NamesFromTheStandardTable) {
  struct Case {
    UA_StatusCode code;
    const char* name;
  };
  // Status codes are looked up by their upper 16 bits, so set info bits in the low part still give
  // the base name. Codes not in the table give "Unknown StatusCode".
  const Case cases[] = {
      {0x00000000u, "Good"},
      {0x80750000u, "BadMethodInvalid"},
      {0x80340000u, "BadNodeIdUnknown"},
      {0x40000000u, "Uncertain"},
      {0x002D0000u, "GoodSubscriptionTransferred"},
      {0x80AC0000u, "BadConnectionRejected"},
      {0x80340400u, "BadNodeIdUnknown"},  // info bits set
      {0x12345678u, "Unknown StatusCode"},
      {0x80FF0000u, "Unknown StatusCode"},
  };
  for (const auto& c : cases) EXPECT_STREQ(UA_StatusCode_name(c.code), c.name) << std::hex << c.code;
  EXPECT_EQ(UA_STATUSCODE_BADTYPEMISMATCH, 0x80740000u);
}

// The builtin types sit at indices 0 to 24 in the standard order. Their numeric type ids run from
// 1 to 25, so each id is the index plus one.
TEST(TypeTable, BuiltinNamesAndIds) {
  const char* names[UA_BUILTIN_TYPES_COUNT] = {
      "Boolean", "SByte", "Byte", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64",
      "Float", "Double", "String", "DateTime", "Guid", "ByteString", "XmlElement", "NodeId",
      "ExpandedNodeId", "StatusCode", "QualifiedName", "LocalizedText", "ExtensionObject",
      "DataValue", "Variant", "DiagnosticInfo"};
  for (int i = 0; i < UA_BUILTIN_TYPES_COUNT; ++i) {
    EXPECT_STREQ(UA_TYPES[i].typeName, names[i]);
    EXPECT_EQ(UA_TYPES[i].typeId.identifier.numeric, static_cast<UA_UInt32>(i + 1));
    EXPECT_EQ(UA_TYPES[i].typeIndex, i);
  }
  EXPECT_EQ(UA_TYPES[UA_TYPES_BOOLEAN].memSize, sizeof(bool));
}

// A variant counts as scalar only when arrayLength is 0 and data is a real pointer. Null data and
// the empty-array sentinel both fail.
TEST(Variant, ScalarExactlyWhenLengthZeroAndDataAboveSentinel) {
  UA_Variant v{};
  double x = 1;
  // A zero-initialised variant has null data, so it is not scalar.
  EXPECT_FALSE(UA_Variant_isScalar(&v));
  v.type = &UA_TYPES[UA_TYPES_DOUBLE];
  v.storageType = UA_VARIANT_DATA_NODELETE;
  v.data = &x;
  EXPECT_TRUE(UA_Variant_isScalar(&v));
  v.data = UA_EMPTY_ARRAY_SENTINEL;
  EXPECT_FALSE(UA_Variant_isScalar(&v));
  v.data = &x;
  v.arrayLength = 1;
  EXPECT_FALSE(UA_Variant_isScalar(&v));
  // With NODELETE storage, clear leaves the pointed-to double alone.
  UA_Variant_clear(&v);  // NODELETE: x untouched
  EXPECT_EQ(x, 1);
}

// The source is NODELETE over stack strings. The copy must allocate its own elements and own them
// as DATA storage.
TEST(Variant, DeepCopyOfStringArrayIsIndependent) {
  UA_String strings[2] = {UA_String_fromChars("a"), UA_String_fromChars("bc")};
  UA_Variant src;
  UA_Variant_setArray(&src, strings, 2, &UA_TYPES[UA_TYPES_STRING]);
  src.storageType = UA_VARIANT_DATA_NODELETE;
  UA_Variant copy;
  ASSERT_EQ(UA_Variant_copy(&src, &copy), UA_STATUSCODE_GOOD);
  // The originals are freed before the copy is read, so any shared buffer would show up here.
  UA_String_clear(&strings[0]);
  UA_String_clear(&strings[1]);
  ASSERT_EQ(copy.arrayLength, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(static_cast<UA_String*>(copy.data)[1].data), 2), "bc");
  EXPECT_EQ(copy.storageType, UA_VARIANT_DATA);
  UA_Variant_clear(&copy);
}

TEST(NodeId, EqualityIsByValue) {
  UA_NodeId a = UA_NODEID_STRING_ALLOC(4, "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force");
  UA_NodeId b;
  ASSERT_EQ(UA_NodeId_copy(&a, &b), UA_STATUSCODE_GOOD);
  EXPECT_TRUE(UA_NodeId_equal(&a, &b));
  b.namespaceIndex = 3;
  EXPECT_FALSE(UA_NodeId_equal(&a, &b));
  UA_NodeId_clear(&a);
  UA_NodeId_clear(&b);
}

TEST(DateTime, NowIsAfterTheUnixEpoch) {
  EXPECT_GT(UA_DateTime_now(), UA_DATETIME_UNIX_EPOCH + 1700000000LL * UA_DATETIME_SEC);
}

// Copying keeps a null data pointer null and the empty-array sentinel as the sentinel. The length
// is 0 in both cases, but the two stay distinguishable.
TEST(Variant, CopyKeepsNullAndEmptyArraysApart) {
  struct Case {
    void* data;
    void* copied;
  };
  const Case cases[] = {{nullptr, nullptr}, {UA_EMPTY_ARRAY_SENTINEL, UA_EMPTY_ARRAY_SENTINEL}};
  for (const auto& c : cases) {
    UA_Variant src{};
    src.type = &UA_TYPES[UA_TYPES_DOUBLE];
    src.storageType = UA_VARIANT_DATA_NODELETE;
    src.data = c.data;
    UA_Variant copy;
    ASSERT_EQ(UA_Variant_copy(&src, &copy), UA_STATUSCODE_GOOD);
    EXPECT_EQ(copy.type, src.type);
    EXPECT_EQ(copy.arrayLength, 0u);
    EXPECT_EQ(copy.data, c.copied);
    UA_Variant_clear(&copy);
  }
}
