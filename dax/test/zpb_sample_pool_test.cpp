/*
 * Checks ZpbSamplePool's recycling. share wraps a sample in a shared_ptr whose last release
 * returns the sample to the pool as idle, and take hands idle samples out again. The idle set is
 * capped by kMaxIdle and kMaxIdleBytes. Sample counts live instances through a caller-owned int,
 * so the tests see which released samples were deleted rather than kept.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dax/ps/ZpbSamplePool.h"

namespace {

using orv::dax::ps::ZpbSamplePool;

struct Base {
  virtual ~Base() = default;
  int value = 0;
};
// Sample derives virtually from Base, so the shared_ptr<Base> from share points at a virtual base
// subobject.
struct Sample : virtual Base {
  explicit Sample(int* liveCount = nullptr) : live(liveCount) {}
  ~Sample() override {
    if (live != nullptr) --*live;
  }
  int* live;
};

using Pool = ZpbSamplePool<Sample>;

TEST(ZpbSamplePool, SampleComesBackWhenItsLastOwnerLetsGoAndIsTakenAgain) {
  auto pool = std::make_shared<Pool>();
  std::unique_ptr<Sample> first = pool->take();
  Sample* address = first.get();
  std::shared_ptr<Base> owner = pool->share<Base>(std::move(first), 100);
  std::shared_ptr<Base> second = owner;
  owner.reset();
  EXPECT_EQ(pool->idleCount(), 0u);
  second.reset();
  EXPECT_EQ(pool->idleCount(), 1u);
  EXPECT_EQ(pool->take().get(), address);
  EXPECT_EQ(pool->idleCount(), 0u);
}

TEST(ZpbSamplePool, IdleSamplesAreBoundedInNumberAndInBytes) {
  struct Case {
    std::size_t samples;
    std::size_t bytesEach;
    std::size_t idleAfter;
  };
  // More samples than kMaxIdle keep exactly kMaxIdle, and samples of a quarter of the byte cap
  // each keep four. A sample over the cap is never kept, and zero-byte samples are all kept.
  const std::vector<Case> cases{
      {Pool::kMaxIdle + 10, 1, Pool::kMaxIdle},
      {10, Pool::kMaxIdleBytes / 4, 4},
      {3, Pool::kMaxIdleBytes + 1, 0},
      {5, 0, 5},
  };
  for (const Case& c : cases) {
    int live = 0;  // outlives the pool, whose idle samples count down on it
    auto pool = std::make_shared<Pool>();
    std::vector<std::shared_ptr<Base>> owners;
    // live counts up for each sample created and down for each one deleted, so it ends at the
    // number kept idle.
    for (std::size_t i = 0; i < c.samples; ++i, ++live) {
      owners.push_back(pool->share<Base>(std::make_unique<Sample>(&live), c.bytesEach));
    }
    owners.clear();
    EXPECT_EQ(pool->idleCount(), c.idleAfter) << c.samples << " x " << c.bytesEach;
    EXPECT_EQ(live, static_cast<int>(c.idleAfter)) << "the rest are deleted";
  }
}

TEST(ZpbSamplePool, SampleOutlivingItsPoolIsDeleted) {
  int live = 1;
  auto pool = std::make_shared<Pool>();
  std::shared_ptr<Base> owner = pool->share<Base>(std::make_unique<Sample>(&live), 10);
  // The pool goes first, yet the sample stays usable. On release it is deleted, since no pool is
  // left to take it.
  pool.reset();
  owner->value = 7;
  owner.reset();
  EXPECT_EQ(live, 0);
}

}  // namespace
