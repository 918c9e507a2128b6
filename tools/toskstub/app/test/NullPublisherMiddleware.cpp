// A middleware back-end whose publisher factory hands out nothing, as a faulty plug-in may;
// built as libdax-nullpub.so.0.2 and libdax-nulldds.so.0.2 beside the real back-ends, reached by
// "nullpub.ps" and "nulldds.ps" URIs.
#include "brix/testing/RefusingDax.h"
#include "dax/PluginContract.h"

namespace {

using orv::dax::Dax;

class NullPublisherDax : public brix::testing::RefusingDax<> {
 public:
  std::string getWord() const override { return "nullpub"; }
  void* createPublisher(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                        const Properties&) override {
    return nullptr;
  }
};

}  // namespace

DAX_EXPORT Dax* dax_create_middleware(const Dax::Properties&) { return new NullPublisherDax(); }
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
