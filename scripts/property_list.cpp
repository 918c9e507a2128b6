// Prints the README's list of middleware properties from the back-ends' tables; with
// --check <README.md>, compares the README's section with it instead (exit 1 when they
// differ, printing the section as it should read).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dax/DdsProperties.h"
#include "dax/OpcUaProperties.h"
#include "dax/ZpbProperties.h"

namespace {

constexpr const char* kBegin = "<!-- begin property list: printed by the target property_list from the tables -->\n";
constexpr const char* kEnd = "<!-- end property list -->\n";

std::string section() {
  using orv::dax::util::markdownList;
  std::ostringstream out;
  out << kBegin << "ZPB (`dax/ZpbProperties.h`):\n\n"
      << markdownList(orv::dax::zpb::properties::table) << "\nOPC UA (`dax/OpcUaProperties.h`):\n\n"
      << markdownList(orv::dax::opcua::properties::table) << "\nDDS (`dax/DdsProperties.h`):\n\n"
      << markdownList(orv::dax::dds::properties::table) << kEnd;
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string expected = section();
  if (argc == 1) {
    std::cout << expected;
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "--check") {
    std::cerr << "usage: property_list [--check README.md]\n";
    return 2;
  }
  std::ifstream file(argv[2]);
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const auto begin = readme.find(kBegin);
  const auto end = begin == std::string::npos ? std::string::npos : readme.find(kEnd, begin);
  if (end != std::string::npos && readme.substr(begin, end + std::string(kEnd).size() - begin) == expected) return 0;
  std::cerr << argv[2] << ": the property list differs from the tables; it should read:\n" << expected;
  return 1;
}
