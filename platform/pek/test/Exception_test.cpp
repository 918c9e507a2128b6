/*
 * Checks that pek::Exception keeps message, operation and location apart, with what() giving the
 * message alone, and that it can be caught as std::exception.
 */
#include "pek/Exception.h"

#include <gtest/gtest.h>

TEST(PekException, WhatIsTheMessageAlone) {
  const pek::Exception e("Configuration parameter cfg/x does not exists.", "GetParam", "Config.h:42");
  EXPECT_STREQ(e.what(), "Configuration parameter cfg/x does not exists.");
  EXPECT_EQ(e.Operation(), "GetParam");
  EXPECT_EQ(e.Location(), "Config.h:42");
}

TEST(PekException, CaughtAsStdException) {
  try {
    throw pek::Exception("No configuration available.", "SetParam");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No configuration available.");
  }
}
