/*
 * Holds the process-wide event log and set of refused words as function-local statics, shared by
 * the tests and the fake back-ends.
 */
#include "Recorder.h"

#include <set>

namespace fakecore {
namespace {
std::set<std::string>& Refused() {
  static std::set<std::string> words;
  return words;
}
}  // namespace

std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

void RefuseLoading(const std::string& word) { Refused().insert(word); }
bool Refuses(const std::string& word) { return Refused().count(word) != 0; }

}  // namespace fakecore
