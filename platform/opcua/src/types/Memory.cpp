// Life cycle of the value types: init, clear, copy, arrays.
#include <cstdlib>
#include <cstring>

#include <open62541/types.h>

namespace {

// Both null and the empty-array sentinel compare at or below the sentinel, so neither is ever
// passed to free.
bool ownsHeap(const void* p) { return p > UA_EMPTY_ARRAY_SENTINEL; }

// Deletes the array as elements of UA_TYPES[index], then resets pointer and size, so clearing the
// same field twice does nothing.
template <class T>
void freeTyped(T*& data, size_t& size, int index) {
  void* p = data;
  UA_Array_delete(p, size, &UA_TYPES[index]);
  data = nullptr;
  size = 0;
}

void clearString(UA_String* s) {
  if (ownsHeap(s->data)) std::free(s->data);
  // Whatever the pointer was, the string ends as the null string, not the empty one.
  s->data = nullptr;
  s->length = 0;
}

// Only String and ByteString identifiers hold heap memory; numeric and GUID ones are inline.
// Zeroing afterwards leaves the null node id, namespace 0 numeric 0.
void clearNodeId(UA_NodeId* n) {
  if (n->identifierType == UA_NODEIDTYPE_STRING || n->identifierType == UA_NODEIDTYPE_BYTESTRING) {
    clearString(&n->identifier.string);
  }
  std::memset(n, 0, sizeof(*n));
}

void clearVariant(UA_Variant* v) {
  // Data is freed only for UA_VARIANT_DATA storage with a known type and a heap pointer. An empty
  // array holding the sentinel frees nothing.
  if (v->storageType == UA_VARIANT_DATA && v->type != nullptr && ownsHeap(v->data)) {
    // Length 0 with heap data is a scalar, so its contents are cleared and the single block freed.
    // Arrays go through UA_Array_delete, which clears each element.
    if (v->arrayLength == 0) {
      UA_clear(v->data, v->type);
      std::free(v->data);
    } else {
      UA_Array_delete(v->data, v->arrayLength, v->type);
    }
  }
  // Array dimensions are freed under the same storage rule as the data.
  if (v->storageType == UA_VARIANT_DATA && ownsHeap(v->arrayDimensions)) std::free(v->arrayDimensions);
  std::memset(v, 0, sizeof(*v));
}

void clearDiagnosticInfo(UA_DiagnosticInfo* d) {
  clearString(&d->additionalInfo);
  // The chain is cleared from the inside out, each inner record's strings first and then its
  // block.
  if (d->innerDiagnosticInfo) {
    clearDiagnosticInfo(d->innerDiagnosticInfo);
    std::free(d->innerDiagnosticInfo);
  }
  std::memset(d, 0, sizeof(*d));
}

void clearResponseHeader(UA_ResponseHeader* h) {
  clearDiagnosticInfo(&h->serviceDiagnostics);
  // The string table is an array of UA_String, so each element's buffer is freed before the table.
  freeTyped(h->stringTable, h->stringTableSize, UA_TYPES_STRING);
  UA_clear(&h->additionalHeader, &UA_TYPES[UA_TYPES_EXTENSIONOBJECT]);
  std::memset(h, 0, sizeof(*h));
}

// dst starts as the null string, so a failed allocation leaves nothing to free and nothing shared
// with src.
UA_StatusCode copyString(const UA_String* src, UA_String* dst) {
  dst->length = 0;
  dst->data = nullptr;
  if (src->length == 0) {
    // Keeps null and empty apart: a null source stays null, and an empty one gets the sentinel.
    dst->data = src->data == nullptr ? nullptr : static_cast<UA_Byte*>(UA_EMPTY_ARRAY_SENTINEL);
    return UA_STATUSCODE_GOOD;
  }
  dst->data = static_cast<UA_Byte*>(std::malloc(src->length));
  if (!dst->data) return UA_STATUSCODE_BADOUTOFMEMORY;
  std::memcpy(dst->data, src->data, src->length);
  dst->length = src->length;
  return UA_STATUSCODE_GOOD;
}

UA_StatusCode copyNodeId(const UA_NodeId* src, UA_NodeId* dst) {
  *dst = *src;
  if (src->identifierType == UA_NODEIDTYPE_STRING || src->identifierType == UA_NODEIDTYPE_BYTESTRING) {
    return copyString(&src->identifier.string, &dst->identifier.string);
  }
  return UA_STATUSCODE_GOOD;
}

UA_StatusCode copyVariant(const UA_Variant* src, UA_Variant* dst) {
  std::memset(dst, 0, sizeof(*dst));
  // A variant with no type copies as the empty variant.
  if (src->type == nullptr) return UA_STATUSCODE_GOOD;
  UA_StatusCode rc;
  // Null data with length 0 is the null array, kept as null rather than turned into the sentinel.
  if (src->data == nullptr && src->arrayLength == 0) {
    dst->type = src->type;  // the null array stays null
    dst->storageType = UA_VARIANT_DATA;
    rc = UA_STATUSCODE_GOOD;
  } else if (UA_Variant_isScalar(src)) {
    rc = UA_Variant_setScalarCopy(dst, src->data, src->type);
  } else {
    rc = UA_Variant_setArrayCopy(dst, src->data, src->arrayLength, src->type);
  }
  if (rc != UA_STATUSCODE_GOOD) return rc;
  // Dimensions are copied only when they live on the heap; otherwise dst keeps the zeroed fields
  // from the memset.
  if (src->arrayDimensionsSize > 0 && ownsHeap(src->arrayDimensions)) {
    void* dims = nullptr;
    rc = UA_Array_copy(src->arrayDimensions, src->arrayDimensionsSize, &dims, &UA_TYPES[UA_TYPES_UINT32]);
    if (rc != UA_STATUSCODE_GOOD) {
      // On a dimension-copy failure the data copied so far is released, so dst is left empty.
      clearVariant(dst);
      return rc;
    }
    dst->arrayDimensions = static_cast<UA_UInt32*>(dims);
    dst->arrayDimensionsSize = src->arrayDimensionsSize;
  }
  return UA_STATUSCODE_GOOD;
}

UA_StatusCode copyDiagnosticInfo(const UA_DiagnosticInfo* src, UA_DiagnosticInfo* dst) {
  *dst = *src;
  // The pointer fields from the shallow copy are blanked before deep copying, so even on failure
  // dst never points at src's buffers.
  dst->additionalInfo = UA_String{0, nullptr};
  dst->innerDiagnosticInfo = nullptr;
  UA_StatusCode rc = copyString(&src->additionalInfo, &dst->additionalInfo);
  if (rc == UA_STATUSCODE_GOOD && src->innerDiagnosticInfo) {
    // Zeroed memory so a failed copy inside it still leaves a valid record to clear. A partial
    // copy stays attached to dst for UA_copy's cleanup to release.
    dst->innerDiagnosticInfo = static_cast<UA_DiagnosticInfo*>(std::calloc(1, sizeof(UA_DiagnosticInfo)));
    rc = dst->innerDiagnosticInfo ? copyDiagnosticInfo(src->innerDiagnosticInfo, dst->innerDiagnosticInfo)
                                  : UA_STATUSCODE_BADOUTOFMEMORY;
  }
  return rc;
}

template <class T>
UA_StatusCode copyArrayField(const T* src, size_t size, T*& dst, size_t& dstSize, int index) {
  void* out = nullptr;
  dst = nullptr;
  dstSize = 0;
  UA_StatusCode rc = UA_Array_copy(src, size, &out, &UA_TYPES[index]);
  if (rc != UA_STATUSCODE_GOOD) return rc;
  dst = static_cast<T*>(out);
  dstSize = size;
  return UA_STATUSCODE_GOOD;
}

// Zeroed first, so after a failure part way through, UA_clear on dst frees only what was copied.
UA_StatusCode copyResponseHeader(const UA_ResponseHeader* src, UA_ResponseHeader* dst) {
  std::memset(dst, 0, sizeof(*dst));
  dst->timestamp = src->timestamp;
  dst->requestHandle = src->requestHandle;
  dst->serviceResult = src->serviceResult;
  UA_StatusCode rc = copyDiagnosticInfo(&src->serviceDiagnostics, &dst->serviceDiagnostics);
  if (rc == UA_STATUSCODE_GOOD)
    rc = copyArrayField(src->stringTable, src->stringTableSize, dst->stringTable, dst->stringTableSize, UA_TYPES_STRING);
  if (rc == UA_STATUSCODE_GOOD)
    rc = UA_copy(&src->additionalHeader, &dst->additionalHeader, &UA_TYPES[UA_TYPES_EXTENSIONOBJECT]);
  return rc;
}

}  // namespace

// Gives the all-zero value, which is the null value for each type handled here.
void UA_init(void* p, const UA_DataType* type) { std::memset(p, 0, type->memSize); }

void* UA_new(const UA_DataType* type) { return std::calloc(1, type->memSize); }

// Accepts null. Otherwise the value's contents are released before its block.
void UA_delete(void* p, const UA_DataType* type) {
  if (!p) return;
  UA_clear(p, type);
  std::free(p);
}

// Picks the release steps by type index. Every case leaves the value zeroed or null, so clearing
// again is harmless.
void UA_clear(void* p, const UA_DataType* type) {
  switch (type->typeIndex) {
    case UA_TYPES_STRING:
    case UA_TYPES_BYTESTRING:
    case UA_TYPES_XMLELEMENT:
      clearString(static_cast<UA_String*>(p));
      return;
    case UA_TYPES_NODEID:
      clearNodeId(static_cast<UA_NodeId*>(p));
      return;
    case UA_TYPES_EXPANDEDNODEID: {
      auto* e = static_cast<UA_ExpandedNodeId*>(p);
      clearNodeId(&e->nodeId);
      clearString(&e->namespaceUri);
      e->serverIndex = 0;
      return;
    }
    case UA_TYPES_QUALIFIEDNAME: {
      auto* q = static_cast<UA_QualifiedName*>(p);
      clearString(&q->name);
      q->namespaceIndex = 0;
      return;
    }
    case UA_TYPES_LOCALIZEDTEXT: {
      auto* l = static_cast<UA_LocalizedText*>(p);
      clearString(&l->locale);
      clearString(&l->text);
      return;
    }
    case UA_TYPES_EXTENSIONOBJECT: {
      auto* e = static_cast<UA_ExtensionObject*>(p);
      clearNodeId(&e->content.typeId);
      clearString(&e->content.body);
      // The encoding is reset to "no body" to match the now empty typeId and body.
      e->encoding = UA_EXTENSIONOBJECT_ENCODED_NOBODY;
      return;
    }
    case UA_TYPES_DATAVALUE: {
      auto* d = static_cast<UA_DataValue*>(p);
      clearVariant(&d->value);
      // The variant is released first; the timestamps and status are plain fields and only need
      // zeroing.
      std::memset(d, 0, sizeof(*d));
      return;
    }
    case UA_TYPES_VARIANT:
      clearVariant(static_cast<UA_Variant*>(p));
      return;
    case UA_TYPES_DIAGNOSTICINFO:
      clearDiagnosticInfo(static_cast<UA_DiagnosticInfo*>(p));
      return;
    case UA_TYPES_READVALUEID: {
      auto* r = static_cast<UA_ReadValueId*>(p);
      clearNodeId(&r->nodeId);
      clearString(&r->indexRange);
      clearString(&r->dataEncoding.name);
      std::memset(r, 0, sizeof(*r));
      return;
    }
    case UA_TYPES_WRITEVALUE: {
      auto* w = static_cast<UA_WriteValue*>(p);
      clearNodeId(&w->nodeId);
      clearString(&w->indexRange);
      // The nested DataValue goes through UA_clear, which also releases its variant.
      UA_clear(&w->value, &UA_TYPES[UA_TYPES_DATAVALUE]);
      std::memset(w, 0, sizeof(*w));
      return;
    }
    case UA_TYPES_CALLMETHODREQUEST: {
      auto* c = static_cast<UA_CallMethodRequest*>(p);
      clearNodeId(&c->objectId);
      clearNodeId(&c->methodId);
      // Each input argument is a variant, so UA_Array_delete clears each one before freeing the
      // array.
      freeTyped(c->inputArguments, c->inputArgumentsSize, UA_TYPES_VARIANT);
      return;
    }
    case UA_TYPES_CALLMETHODRESULT: {
      auto* c = static_cast<UA_CallMethodResult*>(p);
      freeTyped(c->inputArgumentResults, c->inputArgumentResultsSize, UA_TYPES_STATUSCODE);
      freeTyped(c->inputArgumentDiagnosticInfos, c->inputArgumentDiagnosticInfosSize, UA_TYPES_DIAGNOSTICINFO);
      freeTyped(c->outputArguments, c->outputArgumentsSize, UA_TYPES_VARIANT);
      // The three arrays were reset by freeTyped, so only the status remains to zero.
      c->statusCode = 0;
      return;
    }
    case UA_TYPES_RESPONSEHEADER:
      clearResponseHeader(static_cast<UA_ResponseHeader*>(p));
      return;
    case UA_TYPES_READRESPONSE: {
      auto* r = static_cast<UA_ReadResponse*>(p);
      clearResponseHeader(&r->responseHeader);
      freeTyped(r->results, r->resultsSize, UA_TYPES_DATAVALUE);
      freeTyped(r->diagnosticInfos, r->diagnosticInfosSize, UA_TYPES_DIAGNOSTICINFO);
      return;
    }
    case UA_TYPES_WRITERESPONSE: {
      auto* r = static_cast<UA_WriteResponse*>(p);
      clearResponseHeader(&r->responseHeader);
      freeTyped(r->results, r->resultsSize, UA_TYPES_STATUSCODE);
      freeTyped(r->diagnosticInfos, r->diagnosticInfosSize, UA_TYPES_DIAGNOSTICINFO);
      return;
    }
    case UA_TYPES_CALLRESPONSE: {
      auto* r = static_cast<UA_CallResponse*>(p);
      clearResponseHeader(&r->responseHeader);
      freeTyped(r->results, r->resultsSize, UA_TYPES_CALLMETHODRESULT);
      freeTyped(r->diagnosticInfos, r->diagnosticInfosSize, UA_TYPES_DIAGNOSTICINFO);
      return;
    }
    default:
      // Types without a case here are cleared by zeroing alone, with no memory freed.
      std::memset(p, 0, type->memSize);  // plain values
  }
}

UA_StatusCode UA_copy(const void* src, void* dst, const UA_DataType* type) {
  // Pointer-free types are copied bitwise, since they hold nothing to duplicate.
  if (type->pointerFree) {
    std::memcpy(dst, src, type->memSize);
    return UA_STATUSCODE_GOOD;
  }
  UA_StatusCode rc = UA_STATUSCODE_GOOD;
  switch (type->typeIndex) {
    case UA_TYPES_STRING:
    case UA_TYPES_BYTESTRING:
    case UA_TYPES_XMLELEMENT:
      rc = copyString(static_cast<const UA_String*>(src), static_cast<UA_String*>(dst));
      break;
    case UA_TYPES_NODEID:
      rc = copyNodeId(static_cast<const UA_NodeId*>(src), static_cast<UA_NodeId*>(dst));
      break;
    case UA_TYPES_EXPANDEDNODEID: {
      auto* s = static_cast<const UA_ExpandedNodeId*>(src);
      auto* d = static_cast<UA_ExpandedNodeId*>(dst);
      // dst is zeroed before its fields are filled, so a failure leaves fields that are either
      // copies or null, which is what the UA_clear below relies on.
      std::memset(d, 0, sizeof(*d));
      d->serverIndex = s->serverIndex;
      rc = copyNodeId(&s->nodeId, &d->nodeId);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->namespaceUri, &d->namespaceUri);
      break;
    }
    case UA_TYPES_QUALIFIEDNAME: {
      auto* s = static_cast<const UA_QualifiedName*>(src);
      auto* d = static_cast<UA_QualifiedName*>(dst);
      d->namespaceIndex = s->namespaceIndex;
      rc = copyString(&s->name, &d->name);
      break;
    }
    case UA_TYPES_LOCALIZEDTEXT: {
      auto* s = static_cast<const UA_LocalizedText*>(src);
      auto* d = static_cast<UA_LocalizedText*>(dst);
      std::memset(d, 0, sizeof(*d));
      rc = copyString(&s->locale, &d->locale);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->text, &d->text);
      break;
    }
    case UA_TYPES_EXTENSIONOBJECT: {
      auto* s = static_cast<const UA_ExtensionObject*>(src);
      auto* d = static_cast<UA_ExtensionObject*>(dst);
      std::memset(d, 0, sizeof(*d));
      d->encoding = s->encoding;
      rc = copyNodeId(&s->content.typeId, &d->content.typeId);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->content.body, &d->content.body);
      break;
    }
    case UA_TYPES_DATAVALUE: {
      auto* s = static_cast<const UA_DataValue*>(src);
      auto* d = static_cast<UA_DataValue*>(dst);
      // The bitwise copy takes the plain fields. copyVariant then zeroes dst's value and
      // deep-copies it, so dst never shares src's variant buffers.
      std::memcpy(d, s, sizeof(*d));
      rc = copyVariant(&s->value, &d->value);
      break;
    }
    case UA_TYPES_VARIANT:
      rc = copyVariant(static_cast<const UA_Variant*>(src), static_cast<UA_Variant*>(dst));
      break;
    case UA_TYPES_DIAGNOSTICINFO:
      rc = copyDiagnosticInfo(static_cast<const UA_DiagnosticInfo*>(src), static_cast<UA_DiagnosticInfo*>(dst));
      break;
    case UA_TYPES_READVALUEID: {
      auto* s = static_cast<const UA_ReadValueId*>(src);
      auto* d = static_cast<UA_ReadValueId*>(dst);
      std::memset(d, 0, sizeof(*d));
      d->attributeId = s->attributeId;
      // The encoding name's namespace index is plain and copied directly; its string is
      // deep-copied below.
      d->dataEncoding.namespaceIndex = s->dataEncoding.namespaceIndex;
      rc = copyNodeId(&s->nodeId, &d->nodeId);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->indexRange, &d->indexRange);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->dataEncoding.name, &d->dataEncoding.name);
      break;
    }
    case UA_TYPES_WRITEVALUE: {
      auto* s = static_cast<const UA_WriteValue*>(src);
      auto* d = static_cast<UA_WriteValue*>(dst);
      std::memset(d, 0, sizeof(*d));
      d->attributeId = s->attributeId;
      rc = copyNodeId(&s->nodeId, &d->nodeId);
      if (rc == UA_STATUSCODE_GOOD) rc = copyString(&s->indexRange, &d->indexRange);
      // Copied through UA_copy so the DataValue takes its own deep-copy path.
      if (rc == UA_STATUSCODE_GOOD) rc = UA_copy(&s->value, &d->value, &UA_TYPES[UA_TYPES_DATAVALUE]);
      break;
    }
    case UA_TYPES_CALLMETHODREQUEST: {
      auto* s = static_cast<const UA_CallMethodRequest*>(src);
      auto* d = static_cast<UA_CallMethodRequest*>(dst);
      std::memset(d, 0, sizeof(*d));
      rc = copyNodeId(&s->objectId, &d->objectId);
      if (rc == UA_STATUSCODE_GOOD) rc = copyNodeId(&s->methodId, &d->methodId);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->inputArguments, s->inputArgumentsSize, d->inputArguments, d->inputArgumentsSize,
                            UA_TYPES_VARIANT);
      break;
    }
    case UA_TYPES_CALLMETHODRESULT: {
      auto* s = static_cast<const UA_CallMethodResult*>(src);
      auto* d = static_cast<UA_CallMethodResult*>(dst);
      std::memset(d, 0, sizeof(*d));
      d->statusCode = s->statusCode;
      rc = copyArrayField(s->inputArgumentResults, s->inputArgumentResultsSize, d->inputArgumentResults,
                          d->inputArgumentResultsSize, UA_TYPES_STATUSCODE);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->inputArgumentDiagnosticInfos, s->inputArgumentDiagnosticInfosSize,
                            d->inputArgumentDiagnosticInfos, d->inputArgumentDiagnosticInfosSize,
                            UA_TYPES_DIAGNOSTICINFO);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->outputArguments, s->outputArgumentsSize, d->outputArguments, d->outputArgumentsSize,
                            UA_TYPES_VARIANT);
      break;
    }
    case UA_TYPES_RESPONSEHEADER:
      rc = copyResponseHeader(static_cast<const UA_ResponseHeader*>(src), static_cast<UA_ResponseHeader*>(dst));
      break;
    case UA_TYPES_READRESPONSE: {
      auto* s = static_cast<const UA_ReadResponse*>(src);
      auto* d = static_cast<UA_ReadResponse*>(dst);
      std::memset(d, 0, sizeof(*d));
      rc = copyResponseHeader(&s->responseHeader, &d->responseHeader);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->results, s->resultsSize, d->results, d->resultsSize, UA_TYPES_DATAVALUE);
      break;
    }
    case UA_TYPES_WRITERESPONSE: {
      auto* s = static_cast<const UA_WriteResponse*>(src);
      auto* d = static_cast<UA_WriteResponse*>(dst);
      std::memset(d, 0, sizeof(*d));
      rc = copyResponseHeader(&s->responseHeader, &d->responseHeader);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->results, s->resultsSize, d->results, d->resultsSize, UA_TYPES_STATUSCODE);
      break;
    }
    case UA_TYPES_CALLRESPONSE: {
      auto* s = static_cast<const UA_CallResponse*>(src);
      auto* d = static_cast<UA_CallResponse*>(dst);
      std::memset(d, 0, sizeof(*d));
      rc = copyResponseHeader(&s->responseHeader, &d->responseHeader);
      if (rc == UA_STATUSCODE_GOOD)
        rc = copyArrayField(s->results, s->resultsSize, d->results, d->resultsSize, UA_TYPES_CALLMETHODRESULT);
      break;
    }
    default:
      // Any other type is copied bitwise.
      std::memcpy(dst, src, type->memSize);
  }
  // Any failure clears the partly filled dst, so the caller receives either a full copy or an
  // empty value.
  if (rc != UA_STATUSCODE_GOOD) UA_clear(dst, type);
  return rc;
}

void* UA_Array_new(size_t size, const UA_DataType* type) {
  // Zero elements give the sentinel, not null, so the result reads as an empty array.
  if (size == 0) return UA_EMPTY_ARRAY_SENTINEL;
  return std::calloc(size, type->memSize);
}

void UA_Array_delete(void* p, size_t size, const UA_DataType* type) {
  // Null and the sentinel own no memory, so there is nothing to free.
  if (!ownsHeap(p)) return;
  // Elements are cleared one by one only when the type can hold pointers; pointer-free arrays just
  // have their block freed.
  if (!type->pointerFree) {
    auto* bytes = static_cast<char*>(p);
    for (size_t i = 0; i < size; ++i) UA_clear(bytes + i * type->memSize, type);
  }
  std::free(p);
}

UA_StatusCode UA_Array_copy(const void* src, size_t size, void** dst, const UA_DataType* type) {
  if (size == 0) {
    *dst = src == nullptr ? nullptr : UA_EMPTY_ARRAY_SENTINEL;
    return UA_STATUSCODE_GOOD;
  }
  // Zeroed memory, so elements not yet copied are valid null values.
  void* out = std::calloc(size, type->memSize);
  if (!out) return UA_STATUSCODE_BADOUTOFMEMORY;
  if (type->pointerFree) {
    std::memcpy(out, src, size * type->memSize);
  } else {
    auto* in = static_cast<const char*>(src);
    auto* o = static_cast<char*>(out);
    for (size_t i = 0; i < size; ++i) {
      UA_StatusCode rc = UA_copy(in + i * type->memSize, o + i * type->memSize, type);
      if (rc != UA_STATUSCODE_GOOD) {
        // Element i was already cleared by UA_copy, so only the i elements before it are released.
        // For example, a failure at i = 2 of 3 clears elements 0 and 1 and frees the block.
        UA_Array_delete(out, i, type);
        return rc;
      }
    }
  }
  *dst = out;
  return UA_STATUSCODE_GOOD;
}
