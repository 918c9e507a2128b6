// What the fake middleware back-ends of the connectivity tests were asked to do, in order:
// "load <word>" (with the properties given) and "destroy <word>".
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fakecore {

struct Event {
  std::string what;
  std::map<std::string, std::string> properties;
  bool operator==(const Event& o) const { return what == o.what && properties == o.properties; }
};

std::vector<Event>& Events();

// The next loads of `word` throw orv::dax::DaxException "fake core refused <word>".
void RefuseLoading(const std::string& word);
bool Refuses(const std::string& word);

}  // namespace fakecore
