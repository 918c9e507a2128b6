// Checks a back-end's property table against a table of cases: each key's default, a good
// value and a bad value with the exact error text.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/util/Properties.h"

namespace orv::dax::testing {

struct PropertyCase {
  const util::PropertySpec& spec;
  std::string defaultValue;  // as readAsText shows it
  std::string good;          // a value given as the property...
  std::string goodValue;     // ...and what reading it gives
  std::string bad;           // "" for a text key, which takes any value
  std::string badText;       // the DaxException's text for `bad`
};

// The value of `spec` as text: "true"/"false", a decimal number, the text, or "(absent)".
inline std::string readAsText(const util::PropertyMap& properties, const util::PropertySpec& spec) {
  switch (spec.type) {
    case util::PropertyType::Bool: return util::readBool(properties, spec) ? "true" : "false";
    case util::PropertyType::Integer: return std::to_string(util::readInteger(properties, spec));
    case util::PropertyType::Text: return util::readText(properties, spec).value_or("(absent)");
  }
  return "";
}

// Every key of `table` has exactly one case, and every case holds.
inline void expectPropertyCases(const std::vector<util::PropertySpec>& table, const std::vector<PropertyCase>& cases) {
  std::set<std::string> keys, covered;
  for (const auto& spec : table) keys.insert(spec.key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec.key);
    EXPECT_TRUE(covered.insert(c.spec.key).second) << "two cases";
    EXPECT_EQ(readAsText({}, c.spec), c.defaultValue);
    EXPECT_EQ(readAsText({{c.spec.key, c.good}}, c.spec), c.goodValue);
    if (c.bad.empty() && c.badText.empty()) continue;
    try {
      readAsText({{c.spec.key, c.bad}}, c.spec);
      ADD_FAILURE() << "accepted '" << c.bad << "'";
    } catch (const DaxException& e) {
      EXPECT_EQ(e.what(), c.badText);
    }
    try {
      util::checkAll({{c.spec.key, c.bad}}, table);
      ADD_FAILURE() << "checkAll accepted '" << c.bad << "'";
    } catch (const DaxException& e) {
      EXPECT_EQ(e.what(), c.badText);
    }
  }
  EXPECT_EQ(covered, keys);
}

}  // namespace orv::dax::testing
