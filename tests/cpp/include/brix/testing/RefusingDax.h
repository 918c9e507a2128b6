// A middleware back-end for tests that refuses every entity it is not told to make: each
// fake extends it with only its own job (Base: orv::dax::Dax, or a base that forwards to
// plug-ins, whose calls a fake takes back where it forwards).
#pragma once

#include <string>

#include "dax/Dax.h"
#include "dax/DaxException.h"

namespace brix::testing {

template <class Base = orv::dax::Dax>
class RefusingDax : public Base {
 public:
  using Base::Base;
  using typename Base::Properties;
  using typename Base::PsQoSList;
  using typename Base::RrQoSList;

  void* createPublisher(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                        const Properties&) override {
    return refuse("publishers");
  }
  void* createSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                         const Properties&) override {
    return refuse("subscribers");
  }
  void* createMrvSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                            const Properties&) override {
    return refuse("subscribers");
  }
  void* createDataEntity(const std::string&, const std::string&) override { return refuse("data entities"); }
  void* createClient(const std::string&, const std::string&, const orv::dax::Uri&, const RrQoSList&,
                     const Properties&) override {
    return refuse("clients");
  }

 protected:
  // Raises DaxException "<word> has no <what>"; returns nothing.
  void* refuse(const char* what) const {
    orv::dax::throw_exception(orv::dax::DaxException(this->getWord() + " has no " + what));
  }
};

}  // namespace brix::testing
