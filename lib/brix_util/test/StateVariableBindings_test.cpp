// The nine PS statics are bound to libbrix_sv's functions once this library is loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <typeinfo>

#include "brix/sv/PsStateVariables.h"

namespace {

using namespace brix::sv;

// The static holds std::bind(&function, _1) and answers as the function does.
template <class W>
void ExpectBoundTo(typename W::Tuple (*function)(const W&), const std::string& incomplete) {
  ASSERT_TRUE(W::PARAMS_TO_TUPLE_FUNCTION);
  EXPECT_EQ(W::PARAMS_TO_TUPLE_FUNCTION.target_type(), typeid(decltype(std::bind(function, std::placeholders::_1))));
  try {
    W::PARAMS_TO_TUPLE_FUNCTION(W{});
    ADD_FAILURE() << "no error for " << incomplete;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), incomplete);
  }
}

TEST(StateVariableBindings, NinePsStaticsAreBound) {
  ExpectBoundTo(&PsMovementSVParamsAsTuple, "PsMovementSV incomplete");
  ExpectBoundTo(&PsHealthSVParamsAsTuple, "PsHealthSV incomplete");
  ExpectBoundTo(&PsStatusSVParamsAsTuple, "PsStatusSV incomplete");
  ExpectBoundTo(&PsKinematicsSVParamsAsTuple, "PsKinematicsSV incomplete");
  ExpectBoundTo(&PsModeSVParamsAsTuple, "PsModeSV incomplete");
  ExpectBoundTo(&PsCorrectedMirrorPosSVParamsAsTuple, "PsCorrectedMirrorPosSV incomplete");
  ExpectBoundTo(&PsParamsForCorrectionsSVParamsAsTuple, "PsParamsForCorrectionsSV incomplete");
  ExpectBoundTo(&PsPowerStateSVParamsAsTuple, "PsPowerStateSV incomplete");
  ExpectBoundTo(&PsOperationalStateSVParamsAsTuple, "PsOperationalStateSV incomplete");
  const PsModeSV mode{std::make_shared<const brixif::PsMode>(3)};
  EXPECT_EQ(std::get<0>(PsModeSV::PARAMS_TO_TUPLE_FUNCTION(mode)), 3);
}

// Every library's definition resolves to one object per wrapper type.
template <class W>
void ExpectOneObject(const char* library) {
  const void* object = &W::PARAMS_TO_TUPLE_FUNCTION;
  Dl_info info{};
  ASSERT_NE(dladdr(object, &info), 0);
  ASSERT_NE(info.dli_sname, nullptr);
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << library;
  EXPECT_EQ(dlsym(handle, info.dli_sname), object) << library << " " << info.dli_sname;
  dlclose(handle);
}

TEST(StateVariableBindings, OneObjectPerWrapperAcrossLibraries) {
  // GCC binds a template's static to one object for the whole process (unique symbols), and
  // dlsym on each library shows it. Clang relies on interposition instead: each library keeps
  // its own definition in its table but uses the program's, which dlsym on a handle cannot
  // show; there NinePsStaticsAreBound shows it.
#if defined(__clang__)
  GTEST_SKIP() << "shown by NinePsStaticsAreBound where statics bind by interposition";
#endif
  for (const char* library : {"libbrix_util.so.0.2", "libbrix_sv.so.0.2"}) {
    ExpectOneObject<PsMovementSV>(library);
    ExpectOneObject<PsHealthSV>(library);
    ExpectOneObject<PsStatusSV>(library);
    ExpectOneObject<PsKinematicsSV>(library);
    ExpectOneObject<PsModeSV>(library);
    ExpectOneObject<PsCorrectedMirrorPosSV>(library);
    ExpectOneObject<PsParamsForCorrectionsSV>(library);
    ExpectOneObject<PsPowerStateSV>(library);
    ExpectOneObject<PsOperationalStateSV>(library);
  }
}

}  // namespace
