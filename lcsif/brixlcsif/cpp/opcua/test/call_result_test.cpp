// Reading a Call response into a command's result.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "brixlcsif/opcua/SaCmdsClient.h"

namespace {

using Entity = orv::dax::rr::OpcUaClientRrEntity<brixlcsif::SaCmdsAsync>;
using Response = orv::dax::util::UaCpp<UA_CallResponse>;

// A response with `results` results, the first with `status` and, if given, one output argument.
Response response(std::size_t results, UA_StatusCode status, const UA_DataType* outputType, const void* output) {
  // adopt hands the new response to UaCpp, so the arrays attached to it below are released with
  // it.
  auto r = Response::adopt(UA_CallResponse_new());
  r->resultsSize = results;
  // With zero results the array stays null, consistent with resultsSize 0.
  r->results = results ? static_cast<UA_CallMethodResult*>(
                             UA_Array_new(results, &UA_TYPES[UA_TYPES_CALLMETHODRESULT]))
                       : nullptr;
  if (results) {
    r->results[0].statusCode = status;
    if (outputType) {
      r->results[0].outputArgumentsSize = 1;
      r->results[0].outputArguments = static_cast<UA_Variant*>(UA_Array_new(1, &UA_TYPES[UA_TYPES_VARIANT]));
      // The output is copied into the variant, so the variant owns its value independently of the
      // caller's variable.
      UA_Variant_setScalarCopy(&r->results[0].outputArguments[0], output, outputType);
    }
  }
  return r;
}

// Reduces each case to one string, "true", "false" or the runtime_error's message, so the test
// compares outcomes directly.
std::string outcome(Response r) {
  try {
    // unpackCallResult takes a future, so the response is wrapped in a ready one; the converter's
    // field name appears in the type-mismatch message.
    const bool value = Entity::unpackCallResult<bool>(
        boost::make_ready_future(std::move(r)),
        orv::dax::rr::opcua::resultConverter<bool>("SaCmds::RPC_SetPower (return value)"));
    return value ? "true" : "false";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TEST(OpcUaCallResult, StatusCountAndTypeOfTheResultAreChecked) {
  const bool yes = true;
  const std::int32_t one = 1;
  // Only one result with a good status and one Boolean output argument yields a value; a wrong
  // result count, a bad status, a missing argument and a wrong type each give their own message.
  EXPECT_EQ(outcome(response(1, UA_STATUSCODE_GOOD, &UA_TYPES[UA_TYPES_BOOLEAN], &yes)), "true");
  EXPECT_EQ(outcome(response(0, UA_STATUSCODE_GOOD, nullptr, nullptr)), "unexpected resultsSize in RPC call: 0");
  EXPECT_EQ(outcome(response(2, UA_STATUSCODE_GOOD, &UA_TYPES[UA_TYPES_BOOLEAN], &yes)),
            "unexpected resultsSize in RPC call: 2");
  EXPECT_EQ(outcome(response(1, UA_STATUSCODE_BADMETHODINVALID, nullptr, nullptr)),
            "RPC call failed: BadMethodInvalid");
  EXPECT_EQ(outcome(response(1, UA_STATUSCODE_GOOD, nullptr, nullptr)), "RPC call returned no output argument");
  EXPECT_EQ(outcome(response(1, UA_STATUSCODE_GOOD, &UA_TYPES[UA_TYPES_INT32], &one)),
            "field SaCmds::RPC_SetPower (return value): expected data type Boolean, received Int32");
}

TEST(OpcUaCallResult, ArgumentsReferToTheCallersValues) {
  std::uint8_t stop = 3;
  // scalarArgument points the variant at the caller's variable with NODELETE, so the variant frees
  // nothing and stop must outlive it.
  const UA_Variant byte = orv::dax::rr::opcua::scalarArgument(stop);
  EXPECT_EQ(byte.type, &UA_TYPES[UA_TYPES_BYTE]);
  EXPECT_EQ(byte.data, &stop);
  EXPECT_EQ(byte.storageType, UA_VARIANT_DATA_NODELETE);
  orv::dax::shared_vector<double> storage(20);
  auto frozen = orv::dax::freeze(storage);
  // A 15-element view starting at offset 5 of a 20-element storage; the argument must point at
  // element 5, not at the storage's start.
  const orv::dax::shared_vector<const double> view(frozen.owner(), 5, 15, 15);
  const UA_Variant array = orv::dax::rr::opcua::arrayArgument(view);
  EXPECT_EQ(array.arrayLength, 15u);
  EXPECT_EQ(array.data, frozen.data() + 5);
  // An empty view becomes UA_EMPTY_ARRAY_SENTINEL rather than a null data pointer.
  EXPECT_EQ(orv::dax::rr::opcua::arrayArgument(orv::dax::shared_vector<const double>()).data,
            UA_EMPTY_ARRAY_SENTINEL);
  // The SaCmds interface has six methods, the count the URI fragment must match with six (object,
  // method) pairs.
  EXPECT_EQ(generated::orv::opcua::RrInterfaceTraits<brixlcsif::SaCmdsAsync>::methodCount(), 6u);
}

}  // namespace
