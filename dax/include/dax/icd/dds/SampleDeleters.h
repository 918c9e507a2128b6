// Deleters of the DDS data entities: an entity owns its sample (ddsSampleDeleter) or borrows
// one loaned by a reader (noOpDeleter); its array views share an owner that frees nothing
// (NoDeleter). All are plain functions or empty types, so an entity's deleter is a function
// pointer and moves with the sample.
#pragma once

namespace orv::dax::icd::dds {

template <class Sample>
void ddsSampleDeleter(Sample* sample) noexcept {
  delete sample;
}

template <class Sample>
void noOpDeleter(Sample*) noexcept {}

template <class E>
struct NoDeleter {
  void operator()(E*) const noexcept {}
};

}  // namespace orv::dax::icd::dds
