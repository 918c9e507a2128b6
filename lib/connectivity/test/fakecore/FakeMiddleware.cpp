// A middleware back-end that only records its creation and destruction; built once per
// word (FAKE_WORD) as libdax-<word>.so.0.2.
#include "Recorder.h"
#include "brix/testing/RefusingDax.h"
#include "dax/PluginContract.h"

namespace {

using orv::dax::Dax;

class RecordingDax : public brix::testing::RefusingDax<> {
 public:
  explicit RecordingDax(const Properties& properties) {
    fakecore::Events().push_back({"load " FAKE_WORD, properties});
  }
  ~RecordingDax() override { fakecore::Events().push_back({"destroy " FAKE_WORD, {}}); }
  std::string getWord() const override { return FAKE_WORD; }
};

}  // namespace

DAX_EXPORT Dax* dax_create_middleware(const Dax::Properties& properties) {
  if (fakecore::Refuses(FAKE_WORD)) throw orv::dax::DaxException("fake core refused " FAKE_WORD);
  return new RecordingDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
