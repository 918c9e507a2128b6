/*
 * Checks the generated protobuf schema against the interface table. The Schema tests cover the
 * file's registration, package and imports, its single enumeration, a message order derived from
 * the declarations, and every topic field and method argument under one field rule. They also
 * cover the call, request, return and reply envelopes of each service and a few concrete fields.
 * The Commands and ZpbSchema tests serialize and parse generated messages, checking oneof case
 * numbers, required fields, closed-enum parsing and the completion codes.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Brixlcsif.pb.h"
#include "brixlcsif/table/InterfaceTable.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
namespace pb = generated::zpb::brixlcsif;
namespace table = brixlcsif::table;

// Any generated message leads to the file; PsMeasurements serves as the way in.
const FileDescriptor* schema() { return pb::PsMeasurements::descriptor()->file(); }

// Uses EXPECT rather than ASSERT because gtest's ASSERT works only in void functions. A missing
// name records a failure, and the caller gets nullptr back.
const Descriptor* message(const std::string& name) {
  const Descriptor* d = schema()->FindMessageTypeByName(name);
  EXPECT_NE(d, nullptr) << name;
  return d;
}

// Interface element type to protobuf type.
const std::map<std::string, FieldDescriptor::Type> kTypeMap = {
    {"boolean", FieldDescriptor::TYPE_BOOL},     {"uint8_t", FieldDescriptor::TYPE_UINT32},
    {"uint16_t", FieldDescriptor::TYPE_UINT32},  {"int32_t", FieldDescriptor::TYPE_SFIXED32},
    {"uint32_t", FieldDescriptor::TYPE_FIXED32}, {"uint64_t", FieldDescriptor::TYPE_FIXED64},
    {"float", FieldDescriptor::TYPE_FLOAT},      {"double", FieldDescriptor::TYPE_DOUBLE},
};

// Field n of the message is item n: same name, scalars required, arrays packed repeated.
void expectField(const Descriptor* msg, const table::Item& item) {
  // position is the item's 1-based field number. For example, position 8 must be field index 7 and
  // carry number 8.
  SCOPED_TRACE(std::string(item.owner) + "." + item.name);
  ASSERT_LT(item.position - 1, msg->field_count());
  const FieldDescriptor* f = msg->field(item.position - 1);
  // An item with a non-empty shape is an array, which must be packed and repeated; any other item
  // is a required scalar.
  const bool array = item.shape[0] != '\0';
  EXPECT_EQ(f->name(), item.name);
  EXPECT_EQ(f->number(), item.position);
  EXPECT_EQ(f->label(), array ? FieldDescriptor::LABEL_REPEATED : FieldDescriptor::LABEL_REQUIRED);
  EXPECT_EQ(f->is_packed(), array);
  EXPECT_FALSE(f->has_default_value());
  EXPECT_EQ(f->containing_oneof(), nullptr);
  // An item with an enumeration name must use that enum type in the package. Any other item is
  // looked up in kTypeMap: for example uint16_t must be TYPE_UINT32, and a type missing from the
  // map makes at throw.
  if (item.enumeration[0] != '\0') {
    ASSERT_EQ(f->type(), FieldDescriptor::TYPE_ENUM);
    EXPECT_EQ(f->enum_type()->full_name(), std::string("generated.zpb.brixlcsif.") + item.enumeration);
  } else {
    EXPECT_EQ(f->type(), kTypeMap.at(item.type));
  }
}

// Keeps the table's order, which the message-order test relies on.
std::vector<table::Method> methodsOf(const std::string& service) {
  std::vector<table::Method> result;
  for (const auto& m : table::kMethods)
    if (service == m.service) result.push_back(m);
  return result;
}

// For example, service SaCmds with method RPC_SetDegradedMode gives SaCmds_RPC_SetDegradedMode.
std::string prefixed(const table::Method& m) { return std::string(m.service) + "_" + m.name; }

TEST(Schema, FileIsRegisteredUnderItsNameWithItsImports) {
  const FileDescriptor* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName("Brixlcsif.proto");
  ASSERT_EQ(file, schema());
  EXPECT_EQ(file->package(), "generated.zpb.brixlcsif");
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0)->name(), "zpb.proto");
  EXPECT_EQ(file->dependency(1)->name(), "daxTypes.proto");
  EXPECT_EQ(file->service_count(), 0);
  EXPECT_EQ(file->extension_count(), 0);
  EXPECT_EQ(file->options().ByteSizeLong(), 0u);
  EXPECT_EQ(file->message_type_count(), 36);
}

TEST(Schema, EnumerationsCarryTheDescriptionsValues) {
  EXPECT_EQ(schema()->enum_type_count(), 1);
  for (const auto& e : table::kEnumerators) {
    SCOPED_TRACE(e.name);
    const auto* type = schema()->FindEnumTypeByName(e.enumeration);
    ASSERT_NE(type, nullptr);
    const auto* value = type->FindValueByName(e.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->number(), e.value);
  }
  EXPECT_EQ(pb::DegradedModeSubSystem_descriptor()->value_count(), 3);
}

TEST(Schema, MessagesInDeclarationOrder) {
  std::vector<std::string> expected;
  // Each topic adds one message. Each service adds all its _In messages, then _Call and _Request,
  // then all its _Out messages, then _Return and _Reply.
  for (const auto& d : table::kDeclarations) {
    const std::string kind = d.kind;
    if (kind == "topic") expected.push_back(d.name);
    if (kind != "service") continue;
    for (const auto& m : methodsOf(d.name)) expected.push_back(prefixed(m) + "_In");
    expected.push_back(std::string(d.name) + "_Call");
    expected.push_back(std::string(d.name) + "_Request");
    for (const auto& m : methodsOf(d.name)) expected.push_back(prefixed(m) + "_Out");
    expected.push_back(std::string(d.name) + "_Return");
    expected.push_back(std::string(d.name) + "_Reply");
  }
  ASSERT_EQ(expected.size(), 36u);
  ASSERT_EQ(schema()->message_type_count(), static_cast<int>(expected.size()));
  for (int i = 0; i < schema()->message_type_count(); ++i) {
    const Descriptor* d = schema()->message_type(i);
    EXPECT_EQ(d->name(), expected[static_cast<size_t>(i)]) << "message " << i + 1;
    // Every message must be flat, with no nested types, enums, extensions or reserved ranges.
    EXPECT_EQ(d->nested_type_count() + d->enum_type_count() + d->extension_count() + d->extension_range_count() +
                  d->reserved_range_count(),
              0)
        << d->name();
  }
}

TEST(Schema, EveryTopicFieldFollowsTheRule) {
  std::map<std::string, int> counts;
  for (const auto& item : table::kTopicFields) {
    expectField(message(item.owner), item);
    // Counting the fields per owner lets the check below confirm each message has exactly the
    // table's fields and no extra ones.
    ++counts[item.owner];
  }
  ASSERT_EQ(table::kTopicFields.size(), 160u);
  for (const auto& [owner, count] : counts) EXPECT_EQ(message(owner)->field_count(), count) << owner;
}

TEST(Schema, EveryArgumentFollowsTheRule) {
  std::map<std::string, int> counts;
  // Every method starts at 0, so a method with no arguments still has its _In message checked for
  // zero fields.
  for (const auto& m : table::kMethods) counts[prefixed(m)] = 0;
  for (const auto& item : table::kArguments) {
    expectField(message(std::string(item.owner) + "_In"), item);
    ++counts[item.owner];
  }
  for (const auto& [owner, count] : counts) EXPECT_EQ(message(owner + "_In")->field_count(), count) << owner;
}

void expectMessageField(const Descriptor* msg, int number, const std::string& name, FieldDescriptor::Label label,
                        const std::string& type) {
  SCOPED_TRACE(msg->name() + "." + name);
  const FieldDescriptor* f = msg->FindFieldByNumber(number);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name(), name);
  EXPECT_EQ(f->label(), label);
  ASSERT_EQ(f->type(), FieldDescriptor::TYPE_MESSAGE);
  EXPECT_EQ(f->message_type()->full_name(), type);
}

TEST(Schema, EnvelopesOfEveryService) {
  for (const auto& d : table::kDeclarations) {
    if (std::string(d.kind) != "service") continue;
    const std::string s = d.name, pkg = "generated.zpb.brixlcsif.";
    const auto methods = methodsOf(s);
    // _Call wraps each method's _In message in the oneof request, and _Return wraps each _Out
    // message in the oneof reply. In both, a member's field number is the method's position.
    for (const auto& [suffix, oneof, member] :
         {std::make_tuple("_Call", "request", "_In"), std::make_tuple("_Return", "reply", "_Out")}) {
      const Descriptor* msg = message(s + suffix);
      ASSERT_EQ(msg->oneof_decl_count(), 1);
      EXPECT_EQ(msg->oneof_decl(0)->name(), oneof);
      EXPECT_EQ(msg->field_count(), static_cast<int>(methods.size()));
      for (const auto& m : methods) {
        expectMessageField(msg, m.position, m.name, FieldDescriptor::LABEL_OPTIONAL, pkg + prefixed(m) + member);
        EXPECT_EQ(msg->FindFieldByNumber(m.position)->containing_oneof(), msg->oneof_decl(0));
      }
    }
    // Each _Out message holds a single required bool field called retval, numbered 1.
    for (const auto& m : methods) {
      const Descriptor* out = message(prefixed(m) + "_Out");
      ASSERT_EQ(out->field_count(), 1);
      EXPECT_EQ(out->field(0)->name(), "retval");
      EXPECT_EQ(out->field(0)->number(), 1);
      EXPECT_EQ(out->field(0)->label(), FieldDescriptor::LABEL_REQUIRED);
      EXPECT_EQ(out->field(0)->type(), FieldDescriptor::TYPE_BOOL);
    }
    // A request needs both header and data, while a reply needs only its header. This lets a
    // failure reply be sent without data.
    const Descriptor* request = message(s + "_Request");
    EXPECT_EQ(request->field_count(), 2);
    expectMessageField(request, 1, "header", FieldDescriptor::LABEL_REQUIRED, "orv.dax.zpb.rr.RequestHeader");
    expectMessageField(request, 2, "data", FieldDescriptor::LABEL_REQUIRED, pkg + s + "_Call");
    const Descriptor* reply = message(s + "_Reply");
    EXPECT_EQ(reply->field_count(), 2);
    expectMessageField(reply, 1, "header", FieldDescriptor::LABEL_REQUIRED, "orv.dax.zpb.rr.ReplyHeader");
    expectMessageField(reply, 2, "data", FieldDescriptor::LABEL_OPTIONAL, pkg + s + "_Return");
  }
}

TEST(Schema, ExamplesOfTheRule) {
  const auto field = [](const char* msg, int number) { return message(msg)->FindFieldByNumber(number); };
  EXPECT_EQ(field("PsMeasurements", 8)->name(), "implementations_fb_main_ps_sttlm_nActuatorHealth_0_nallbits");
  // Only uint32_t maps to TYPE_FIXED32 in kTypeMap, so field 8 comes from a uint32_t item.
  // Likewise field 19 must come from a uint64_t item.
  EXPECT_EQ(field("PsMeasurements", 8)->type(), FieldDescriptor::TYPE_FIXED32);
  EXPECT_EQ(field("PsMeasurements", 19)->type(), FieldDescriptor::TYPE_FIXED64);
  EXPECT_EQ(field("PsMeasurements", 30)->name(), "implementations_fb_main_ps_sttlm_ndegradedmodeactual");
  EXPECT_EQ(field("SaMeasurements_fast", 119)->name(), "implementations_fb_main_sa_sttlm_nActuatorState_14_bMoving");
  EXPECT_EQ(field("SaMeasurements_fast", 119)->label(), FieldDescriptor::LABEL_REQUIRED);
  // A packed TYPE_UINT32 field must come from a uint8_t or uint16_t array item.
  EXPECT_EQ(field("SaMeasurements_fast", 8)->type(), FieldDescriptor::TYPE_UINT32);
  EXPECT_TRUE(field("SaMeasurements_fast", 8)->is_packed());
}

TEST(Commands, CaseNumbersFollowTheMethodOrder) {
  pb::PsCmds_Call ps;
  ps.mutable_rpc_setdegradedmode()->set_value(true);
  // request_case is the field number of the member set last. Setting a second member replaces the
  // first in the oneof.
  EXPECT_EQ(ps.request_case(), 5);
  ps.mutable_rpc_stop()->set_value(1);
  EXPECT_EQ(ps.request_case(), 3);
  pb::SaCmds_Call sa;
  sa.mutable_rpc_setdegradedmode()->set_value(true);
  EXPECT_EQ(sa.request_case(), 5);
  sa.mutable_rpc_stop()->set_value(1);
  // RPC_Stop is case 3 in PsCmds but case 6 in SaCmds, because each service numbers its methods in
  // its own order.
  EXPECT_EQ(sa.request_case(), 6);

  pb::SaCmds_Call parsed;
  ASSERT_TRUE(parsed.ParseFromString(sa.SerializeAsString()));
  // The selected case survives a serialize and parse.
  EXPECT_EQ(parsed.request_case(), pb::SaCmds_Call::kRPCStop);
}

TEST(Commands, ReplyNeedsItsHeaderButNotItsData) {
  pb::PsCmds_Reply reply;
  reply.mutable_header()->set_code(orv::dax::zpb::rr::UNHANDLED_EXCEPTION);
  pb::PsCmds_Reply parsed;
  EXPECT_TRUE(parsed.ParseFromString(reply.SerializeAsString()));
  EXPECT_FALSE(parsed.has_data());
  EXPECT_EQ(parsed.header().code(), orv::dax::zpb::rr::UNHANDLED_EXCEPTION);

  // An empty reply lacks its required header. A header holding only message also fails, so the
  // header's code is required too.
  EXPECT_FALSE(parsed.ParseFromString(pb::PsCmds_Reply().SerializePartialAsString()));
  pb::PsCmds_Reply headerWithoutCode;
  headerWithoutCode.mutable_header()->set_message("text");
  EXPECT_FALSE(parsed.ParseFromString(headerWithoutCode.SerializePartialAsString()));
}

TEST(Commands, SubSystemOutsideTheEnumerationDoesNotParse) {
  // value = true, sub_system = 3: a varint the closed enum does not define.
  const std::string bytes("\x08\x01\x10\x03", 4);
  pb::SaCmds_RPC_SetDegradedMode_In in;
  EXPECT_FALSE(in.ParseFromString(bytes));
  const std::string valid("\x08\x01\x10\x02", 4);
  ASSERT_TRUE(in.ParseFromString(valid));
  // The defined value parses and reads back as PS.
  EXPECT_EQ(in.sub_system(), pb::PS);
}

TEST(Commands, RequestNeedsHeaderAndCall) {
  pb::PsCmds_Request request;
  // mutable_header marks the header as present even though none of its fields are set, and that is
  // enough to parse. Clearing it makes the parse fail.
  request.mutable_header();
  request.mutable_data()->mutable_rpc_setpower()->set_value(true);
  pb::PsCmds_Request parsed;
  EXPECT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
  request.clear_header();
  EXPECT_FALSE(parsed.ParseFromString(request.SerializePartialAsString()));
}

TEST(ZpbSchema, EmptyHeaderEncodesToNothingAndEveryCompletionCodeIsDefined) {
  // A ZpbHeader with no fields set serializes to zero bytes.
  EXPECT_EQ(orv::dax::zpb::rr::ZpbHeader().SerializeAsString(), "");
  // Codes 0 through 9 are valid and 10 is not.
  for (int code = 0; code <= 9; ++code) EXPECT_TRUE(orv::dax::zpb::rr::CompletionCode_IsValid(code)) << code;
  EXPECT_FALSE(orv::dax::zpb::rr::CompletionCode_IsValid(10));
  EXPECT_EQ(orv::dax::zpb::rr::COMPLETED, 0);
  EXPECT_EQ(orv::dax::zpb::rr::INVALID_REQUEST, 4);
  EXPECT_EQ(orv::dax::zpb::rr::UNKNOWN_METHOD, 6);
  EXPECT_EQ(orv::dax::zpb::rr::UNHANDLED_EXCEPTION, 7);
  EXPECT_EQ(orv::dax::zpb::rr::DATA_ENTITY_NULL, 8);
  EXPECT_EQ(orv::dax::zpb::rr::TYPE_HASH_MISMATCH, 9);
}

}  // namespace
