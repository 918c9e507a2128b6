/*
 * Checks that ServerContextProvider takes ownership of each installed context and keeps it per
 * thread. Every replacement destroys the context it replaces, and so does installing an empty
 * pointer.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dax/rr/ServerContextProvider.h"

namespace {

using orv::dax::rr::ServerContextBase;
using orv::dax::rr::ServerContextProvider;

// Counts its destructions in a caller-owned int, so the test sees when the provider deletes it.
struct Counted : ServerContextBase {
  explicit Counted(int& destroyed) : m_destroyed(destroyed) {}
  ~Counted() override { ++m_destroyed; }
  std::shared_ptr<orv::dax::Dax> getDax() const override { return nullptr; }
  int& m_destroyed;
};

TEST(ServerContextProvider, InstallReplacesAndClearsPerThread) {
  int destroyed = 0;
  auto first = std::make_unique<Counted>(destroyed);
  auto* firstRaw = first.get();
  ServerContextProvider::setInstance(first);
  // setInstance moves out of the unique_ptr, leaving it empty.
  EXPECT_FALSE(first);
  EXPECT_EQ(ServerContextProvider::getInstance(), firstRaw);
  // A fresh thread sees null, because the installed context belongs only to this thread.
  std::thread([] { EXPECT_EQ(ServerContextProvider::getInstance(), nullptr); }).join();

  auto second = std::make_unique<Counted>(destroyed);
  ServerContextProvider::setInstance(second);
  EXPECT_EQ(destroyed, 1);
  std::unique_ptr<Counted> none;
  ServerContextProvider::setInstance(none);
  // Installing an empty pointer destroys the second context, so the count reaches 2.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(ServerContextProvider::getInstance(), nullptr);
}

}  // namespace
