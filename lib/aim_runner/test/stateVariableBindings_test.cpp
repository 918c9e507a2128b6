// The nine PS statics of libaim_runner and libbrix_util are one object per wrapper type,
// bound to libbrix_sv's function.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <typeinfo>

#include "brix/sv/PsStateVariables.h"

namespace {

using namespace brix::sv;

template <class W>
void ExpectOneBoundObject(typename W::Tuple (*function)(const W&)) {
  const void* object = &W::PARAMS_TO_TUPLE_FUNCTION;
  ASSERT_TRUE(W::PARAMS_TO_TUPLE_FUNCTION);
  EXPECT_EQ(W::PARAMS_TO_TUPLE_FUNCTION.target_type(), typeid(decltype(std::bind(function, std::placeholders::_1))));
  Dl_info info{};
  ASSERT_NE(dladdr(object, &info), 0);
  ASSERT_NE(info.dli_sname, nullptr);
  // GCC binds a template's static to one object for the whole process (unique symbols), and
  // dlsym on each library shows it. Clang relies on interposition instead: each library keeps
  // its own definition in its table but uses the program's, which dlsym on a handle cannot
  // show; there the bound statics, read here through the program's object, show it.
#if !defined(__clang__)
  for (const char* library : {"libaim_runner.so.0.2", "libbrix_util.so.0.2", "libbrix_sv.so.0.2"}) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << library;
    EXPECT_EQ(dlsym(handle, info.dli_sname), object) << library << " " << info.dli_sname;
    dlclose(handle);
  }
#endif
}

TEST(StateVariableBindings, OneObjectPerPsWrapperAcrossGoalDriverAndUtilities) {
  ExpectOneBoundObject(&PsMovementSVParamsAsTuple);
  ExpectOneBoundObject(&PsHealthSVParamsAsTuple);
  ExpectOneBoundObject(&PsStatusSVParamsAsTuple);
  ExpectOneBoundObject(&PsKinematicsSVParamsAsTuple);
  ExpectOneBoundObject(&PsModeSVParamsAsTuple);
  ExpectOneBoundObject(&PsCorrectedMirrorPosSVParamsAsTuple);
  ExpectOneBoundObject(&PsParamsForCorrectionsSVParamsAsTuple);
  ExpectOneBoundObject(&PsPowerStateSVParamsAsTuple);
  ExpectOneBoundObject(&PsOperationalStateSVParamsAsTuple);
  const PsParamsForCorrectionsSV params{std::make_shared<const brixif::PsParamForCorrections>(1.5, 2.5)};
  EXPECT_EQ(PsParamsForCorrectionsSV::PARAMS_TO_TUPLE_FUNCTION(params), std::make_tuple(1.5, 2.5));
}

}  // namespace
