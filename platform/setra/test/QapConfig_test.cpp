/*
 * Tests the exact exception texts of node refusals, and the merge and load rules of documents,
 * using raised<E> to get the message of the expected error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "setra/QapConfigDocument.h"
#include "setra/QapConfigError.h"
#include "brix/testing/Raised.h"

namespace {

using brix::testing::raised;

using namespace orv::setra;

TEST(QapConfigNode, RefusalsByKind) {
  // The flow sequence gives a SEQUENCE node with two scalars, both named "list".
  auto doc = QapConfigDocument::LoadText("cfg:\n  s: text\n  list: [1, 2]\n");
  QapConfigNode& cfg = doc.Instances()["cfg"];
  QapConfigNode& s = cfg["s"];
  QapConfigNode& list = cfg["list"];
  EXPECT_EQ(raised<QapConfigTypeError>([&] { s.Has("x"); }), "Member existence by name is supported only on MAP nodes");
  EXPECT_EQ(raised<QapConfigTypeError>([&] { list["x"]; }), "Member access by name not supported on non map nodes");
  EXPECT_EQ(raised<QapConfigNotFoundError>([&] { cfg["x"]; }), "Member x not defined in node cfg");
  EXPECT_EQ(raised<QapConfigTypeError>([&] { cfg[std::size_t{0}]; }),
            "Member access by index not supported on non sequence nodes");
  EXPECT_EQ(raised<QapConfigNotFoundError>([&] { list[2]; }), "Element with index 2 not defined in node list");
  EXPECT_EQ(raised<QapConfigTypeError>([&] { cfg.GetScalarValueImpl(); }),
            "Invalid access to scalar value, node type is not SCALAR");
  EXPECT_EQ(raised<QapConfigTypeError>([&] { s.GetSize(); }), "GetSize() not supported on non sequence/map nodes");
  EXPECT_EQ(list.GetSize(), 2u);
  EXPECT_EQ(list[1].GetScalarValueImpl().As<int>(), 2);
  // Only the prefix and suffix are checked, because the demangled std::string name depends on the
  // standard library.
  const std::string refused = raised<QapConfigValueError>([&] { cfg.Assign("x"); });
  EXPECT_EQ(refused.rfind("Could not assign value of type std::", 0), 0u) << refused;
  EXPECT_NE(refused.find(" to node cfg, reason: disallowed by converter"), std::string::npos) << refused;
}

TEST(QapConfigDocument, MergeReplacesLeavesAndKeepsTheRest) {
  auto doc = QapConfigDocument::LoadText("cfg:\n  a: 1\n  b: 2\n");
  // The second document replaces b, adds c and adds the new instance "other", while a is kept.
  doc.Merge(QapConfigDocument::LoadText("cfg:\n  b: 3\n  c: 4\nother:\n  d: 5\n"));
  EXPECT_EQ(doc.Instances()["cfg"]["a"].GetScalarValueImpl().Text(), "1");
  EXPECT_EQ(doc.Instances()["cfg"]["b"].GetScalarValueImpl().Text(), "3");
  EXPECT_EQ(doc.Instances()["cfg"]["c"].GetScalarValueImpl().Text(), "4");
  EXPECT_EQ(doc.Instances()["other"]["d"].GetScalarValueImpl().Text(), "5");
  // cfg is a map and "cfg: 1" is a scalar, so the merge throws a type error.
  EXPECT_EQ(raised<QapConfigTypeError>([&] { doc.Merge(QapConfigDocument::LoadText("cfg: 1\n")); }),
            "Node cfg is a MAP and cannot take a SCALAR");
  EXPECT_EQ(raised<QapConfigError>([] { QapConfigDocument::LoadText("- a\n"); }),
            "configuration document: the top level is not a map");
}

}  // namespace
