// Convenience functions over variants, strings, node ids and time.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <open62541/types.h>

// Takes ownership of p without copying. clearVariant frees data of a variant with UA_VARIANT_DATA
// storage, so p must come from a heap allocation such as UA_new.
void UA_Variant_setScalar(UA_Variant* v, void* p, const UA_DataType* type) {
  std::memset(v, 0, sizeof(*v));
  v->type = type;
  v->data = p;
  v->storageType = UA_VARIANT_DATA;
}

// A null array with size 0 becomes the empty-array sentinel, so the variant reads as an empty
// array rather than a null one, and clearing it frees nothing.
void UA_Variant_setArray(UA_Variant* v, void* array, size_t size, const UA_DataType* type) {
  std::memset(v, 0, sizeof(*v));
  v->type = type;
  v->arrayLength = size;
  v->data = (size == 0 && array == nullptr) ? UA_EMPTY_ARRAY_SENTINEL : array;
  v->storageType = UA_VARIANT_DATA;
}

// On copy failure UA_copy has already cleared `copy`, so only the block itself is freed.
UA_StatusCode UA_Variant_setScalarCopy(UA_Variant* v, const void* p, const UA_DataType* type) {
  void* copy = UA_new(type);
  if (!copy) return UA_STATUSCODE_BADOUTOFMEMORY;
  UA_StatusCode rc = UA_copy(p, copy, type);
  if (rc != UA_STATUSCODE_GOOD) {
    std::free(copy);
    return rc;
  }
  UA_Variant_setScalar(v, copy, type);
  return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_Variant_setArrayCopy(UA_Variant* v, const void* array, size_t size, const UA_DataType* type) {
  void* copy = nullptr;
  UA_StatusCode rc = UA_Array_copy(array, size, &copy, type);
  if (rc != UA_STATUSCODE_GOOD) return rc;
  // A zero size always gives the sentinel here, even when UA_Array_copy returned null for a null
  // source.
  UA_Variant_setArray(v, size == 0 ? UA_EMPTY_ARRAY_SENTINEL : copy, size, type);
  return UA_STATUSCODE_GOOD;
}

// Null text gives the null string {0, nullptr}. An empty text gives length 0 with the sentinel, so
// the two stay distinct. The result has no terminating zero.
UA_String UA_String_fromChars(const char* text) {
  UA_String s{0, nullptr};
  if (!text) return s;
  s.length = std::strlen(text);
  if (s.length == 0) {
    s.data = static_cast<UA_Byte*>(UA_EMPTY_ARRAY_SENTINEL);
    return s;
  }
  s.data = static_cast<UA_Byte*>(std::malloc(s.length));
  // Allocation failure returns the null string; there is no status to report it.
  if (!s.data) {
    s.length = 0;
    return s;
  }
  std::memcpy(s.data, text, s.length);
  return s;
}

bool UA_String_equal(const UA_String* a, const UA_String* b) {
  if (a->length != b->length) return false;
  // Two zero-length strings are equal whether they hold null or the sentinel.
  return a->length == 0 || std::memcmp(a->data, b->data, a->length) == 0;
}

bool UA_NodeId_equal(const UA_NodeId* a, const UA_NodeId* b) {
  if (a->namespaceIndex != b->namespaceIndex || a->identifierType != b->identifierType) return false;
  switch (a->identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
      return a->identifier.numeric == b->identifier.numeric;
    case UA_NODEIDTYPE_GUID:
      return std::memcmp(&a->identifier.guid, &b->identifier.guid, sizeof(UA_Guid)) == 0;
    default:
      // String and ByteString identifiers both share the string layout, so one comparison serves
      // both.
      return UA_String_equal(&a->identifier.string, &b->identifier.string);
  }
}

bool UA_NodeId_isNull(const UA_NodeId* n) {
  return n->namespaceIndex == 0 && n->identifierType == UA_NODEIDTYPE_NUMERIC && n->identifier.numeric == 0;
}

UA_NodeId UA_NODEID_NUMERIC(UA_UInt16 ns, UA_UInt32 id) {
  UA_NodeId n;
  std::memset(&n, 0, sizeof(n));
  n.namespaceIndex = ns;
  n.identifierType = UA_NODEIDTYPE_NUMERIC;
  n.identifier.numeric = id;
  return n;
}

// The node id borrows `chars` without copying. UA_clear on it would free those characters, so node
// ids that get cleared need the _ALLOC form.
UA_NodeId UA_NODEID_STRING(UA_UInt16 ns, char* chars) {
  UA_NodeId n;
  std::memset(&n, 0, sizeof(n));
  n.namespaceIndex = ns;
  n.identifierType = UA_NODEIDTYPE_STRING;
  n.identifier.string.length = chars ? std::strlen(chars) : 0;
  n.identifier.string.data = reinterpret_cast<UA_Byte*>(chars);
  return n;
}

UA_NodeId UA_NODEID_STRING_ALLOC(UA_UInt16 ns, const char* chars) {
  UA_NodeId n;
  std::memset(&n, 0, sizeof(n));
  n.namespaceIndex = ns;
  n.identifierType = UA_NODEIDTYPE_STRING;
  n.identifier.string = UA_String_fromChars(chars);
  return n;
}

// Counts 100 ns ticks since the Unix epoch, then adds UA_DATETIME_UNIX_EPOCH to shift them to the
// DateTime epoch.
UA_DateTime UA_DateTime_now() {
  using namespace std::chrono;
  const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(
      system_clock::now().time_since_epoch());
  return ticks.count() + UA_DATETIME_UNIX_EPOCH;
}
