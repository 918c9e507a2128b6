/*
 * Tests Helper::FindFile: a relative name that exists from the working directory is kept,
 * otherwise the colon-separated PEK_FILE_PATH directories are searched in order and the first
 * match wins; names found nowhere, absolute or empty names, and directories come back unchanged.
 * Each test builds a fresh temporary tree with two roots, a and b, and sets the environment
 * through ScopedEnv for its own scope only.
 */
#include "pek/Helper.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "brix/testing/ScopedEnv.h"

namespace {

namespace fs = boost::filesystem;

using brix::testing::ScopedEnv;

class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / fs::unique_path("pek-%%%%-%%%%-%%%%");
    fs::create_directories(dir_ / "a" / "resource");
    fs::create_directories(dir_ / "b" / "resource");
    Touch(dir_ / "a" / "resource" / "only_a.txt");
    Touch(dir_ / "b" / "resource" / "only_b.txt");
    Touch(dir_ / "b" / "resource" / "both.txt");
    // both.txt exists under a and b, so the tests can see which root takes precedence.
    Touch(dir_ / "a" / "resource" / "both.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void Touch(const fs::path& p) { std::ofstream(p.string()) << "x\n"; }
  std::string Dir(const char* sub) const { return (dir_ / sub).string(); }

  fs::path dir_;
};

TEST_F(FindFileTest, SearchesThePathListThenIntroot) {
  ScopedEnv path("PEK_FILE_PATH", Dir("a") + ":" + Dir("b"));
  ScopedEnv introot("INTROOT", Dir("b"));
  EXPECT_EQ(pek::Helper::FindFile("resource/only_a.txt"), Dir("a") + "/resource/only_a.txt");
  EXPECT_EQ(pek::Helper::FindFile("resource/only_b.txt"), Dir("b") + "/resource/only_b.txt");
  // a is listed first in PEK_FILE_PATH, so its copy of both.txt wins over b's.
  EXPECT_EQ(pek::Helper::FindFile("resource/both.txt"), Dir("a") + "/resource/both.txt");
}

TEST_F(FindFileTest, UnknownAbsoluteAndEmptyNamesComeBackUnchanged) {
  ScopedEnv path("PEK_FILE_PATH", std::nullopt);
  ScopedEnv introot("INTROOT", Dir("a"));
  for (const std::string& name : {std::string("resource/missing.txt"), std::string(""),
                                 Dir("b") + "/resource/only_b.txt", std::string("/no/such/file")})
    EXPECT_EQ(pek::Helper::FindFile(name), name) << name;
}

TEST_F(FindFileTest, DirectoriesAreNotFiles) {
  ScopedEnv path("PEK_FILE_PATH", std::nullopt);
  ScopedEnv introot("INTROOT", Dir("a"));
  // A directory of this name exists in the tree, yet the name comes back unchanged.
  EXPECT_EQ(pek::Helper::FindFile("resource"), "resource");
}

TEST_F(FindFileTest, ExistingRelativeNameIsKept) {
  ScopedEnv introot("INTROOT", Dir("a"));
  const auto cwd = fs::current_path();
  fs::current_path(dir_ / "b");
  // Although INTROOT points at a, the name that resolves from the working directory b is returned
  // as given, still relative.
  EXPECT_EQ(pek::Helper::FindFile("resource/both.txt"), "resource/both.txt");
  // The working directory is process-wide, so it is restored for later tests.
  fs::current_path(cwd);
}

}  // namespace
