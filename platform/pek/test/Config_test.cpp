/*
 * Tests pek::Config: typed registration and read-back of parameters, the exact texts of its
 * exceptions and error log lines, YAML loading that overrides defaults, command-line options
 * applied after the file, and the logging set-up. The fixture registers four parameters in SetUp
 * and gives each test one temporary file named by process id, removed in TearDown. Exception texts
 * come from raised, and log lines from a LogCapture on the "pek" logger.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "pek/Config.h"
#include "pek/Exception.h"
#include "brix/testing/Raised.h"

namespace {

using brix::testing::raised;

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.AddParam<std::string>("cfg/name", "toskstub");
    config.AddParam<bool>("cfg/enabled", true);
    config.AddParam<unsigned int>("cfg/latency_ms", 100u);
    config.AddParam<int>("cfg/domain", -1);
  }

  std::string yamlFile(const std::string& text) {
    // The pid keeps parallel test processes apart; a second call in one test reuses and overwrites
    // the same path, so only one file is ever left to remove.
    path = ::testing::TempDir() + "pek_config_" + std::to_string(getpid()) + ".yaml";
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path) << text;
    return path;
  }

  void TearDown() override {
    // path stays empty when a test wrote no file.
    if (!path.empty()) std::remove(path.c_str());
  }

  pek::Config config;
  std::string path;
};

TEST_F(ConfigTest, RegisteredValuesReadBackTyped) {
  EXPECT_EQ(config.GetParam<std::string>("cfg/name"), "toskstub");
  EXPECT_TRUE(config.GetParam<bool>("cfg/enabled"));
  EXPECT_EQ(config.GetParam<unsigned int>("cfg/latency_ms"), 100u);
  EXPECT_EQ(config.GetParam<int>("cfg/domain"), -1);
  // An unsigned parameter also reads back as the string "100", and a string written with SetParam
  // converts when read as unsigned.
  EXPECT_EQ(config.GetParam<std::string>("cfg/latency_ms"), "100");
  config.SetParam<std::string>("cfg/latency_ms", "250");
  EXPECT_EQ(config.GetParam<unsigned int>("cfg/latency_ms"), 250u);
}

TEST_F(ConfigTest, ErrorTexts) {
  zpbtest::LogCapture log("pek", log4cplus::ERROR_LOG_LEVEL);
  config.AddParam<std::string>("cfg/flag", "maybe");
  config.AddParam<std::string>("cfg/sub/leaf", "x");
  // Only this prefix is compared, because the reason after it comes from the converter and is only
  // required to be non-empty.
  const std::string conversion = "Reading configuration parameter <cfg/flag>: Data type conversion to bool for node flag "
                                 "failed, reason: ";
  const std::string flagText = raised<pek::Exception>([&] { config.GetParam<bool>("cfg/flag"); });
  EXPECT_EQ(flagText.substr(0, conversion.size()), conversion);
  EXPECT_GT(flagText.size(), conversion.size());

  // Each case pairs an action with the exact what() text of the pek::Exception it must throw; a
  // default-constructed Config has no configuration, so both its read and its write fail.
  struct Case {
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {[&] { config.GetParam<int>("cfg/missing"); },
       "Reading configuration parameter <cfg/missing>: Configuration parameter cfg/missing does not exists."},
      {[&] { config.GetParam<int>("other/name"); },
       "Reading configuration parameter <other/name>: Configuration parameter other/name does not exists."},
      {[&] { config.AddParam<int>("cfg", 1); }, "Key cfg has no root/leaf node(s)."},
      {[&] { config.GetParam<std::string>("cfg"); },
       "Reading configuration parameter <cfg>: Key cfg has no root/leaf node(s)."},
      {[&] { config.GetParam<std::string>("cfg/sub"); },
       "Reading configuration parameter <cfg/sub>: disallowed by converter"},
      {[&] { config.GetParam<unsigned int>("cfg/domain"); },
       "Reading configuration parameter <cfg/domain>: Data type conversion to unsigned int for node domain failed, "
       "reason: bad conversion"},
      {[&] { pek::Config().GetParam<int>("cfg/x"); }, "No configuration available."},
      {[&] { pek::Config().SetParam<std::string>("cfg/x", "1"); }, "No configuration available."},
  };
  for (const auto& c : cases) EXPECT_EQ(raised<pek::Exception>(c.action), c.text);

  // Drops the records of the failing calls above so that only the two SetParam errors are checked.
  log.clear();
  // SetParam does not throw on a bad key: each failure logs the underlying error, then a line
  // naming the write, in that order, and the missing key stays absent, as the read below shows.
  config.SetParam<std::string>("cfg", "x");
  config.SetParam<std::string>("cfg/missing", "x");
  EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL),
            (std::vector<std::string>{
                "Key cfg has no root/leaf node(s).",
                "Writing configuration parameter <cfg>: Key cfg has no root/leaf node(s).",
                "Configuration parameter cfg/missing does not exists.",
                "Writing configuration parameter <cfg/missing>: Configuration parameter cfg/missing does not exists.",
            }));
  EXPECT_EQ(raised<pek::Exception>([&] { config.GetParam<std::string>("cfg/missing"); }),
            "Reading configuration parameter <cfg/missing>: Configuration parameter cfg/missing does not exists.");
}

TEST_F(ConfigTest, DocumentIssuesRefuseTheKey) {
  zpbtest::LogCapture log("pek", log4cplus::ERROR_LOG_LEVEL);
  // An empty key segment throws a generic text, while the specific document issue is only logged,
  // just before it.
  EXPECT_EQ(raised<pek::Exception>([&] { config.AddParam<int>("cfg//x", 1); }), "Error/warning while adding key cfg//x");
  EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL),
            (std::vector<std::string>{"Config. issue: Empty member name in node cfg",
                                      "Error/warning while adding key cfg//x"}));
}

TEST_F(ConfigTest, FileOverridesDefaultsAndAddsKeys) {
  // The file overrides registered defaults (latency_ms becomes 7 instead of 100) and adds keys
  // never registered, such as list and secret; cfg/name keeps its default.
  config.LoadConfig(yamlFile("cfg:\n  latency_ms: 7\n  domain: abc\n  list: [a, b, c]\n"
                             "  secret: !!binary aGVsbG8=\n"));
  EXPECT_EQ(config.GetParam<unsigned int>("cfg/latency_ms"), 7u);
  EXPECT_EQ(config.GetParam<std::string>("cfg/name"), "toskstub");
  // Sequence elements take a zero-based index, so [1] is the second element and [3] is past the
  // end of the three-element list.
  EXPECT_EQ(config.GetParam<std::string>("cfg/list[1]"), "b");
  EXPECT_EQ(raised<pek::Exception>([&] { config.GetParam<std::string>("cfg/list[3]"); }),
            "Reading configuration parameter <cfg/list[3]>: Element with index 3 not defined in node list");
  // A !!binary value reads back as its decoded bytes, and a string holding a non-printable byte
  // round-trips unchanged.
  EXPECT_EQ(config.GetParam<std::string>("cfg/secret"), "hello");
  config.SetParam<std::string>("cfg/secret", "bytes\x01");
  EXPECT_EQ(config.GetParam<std::string>("cfg/secret"), "bytes\x01");
  // The file replaced domain with non-numeric text, so reading it as int throws a conversion
  // error.
  EXPECT_NE(raised<pek::Exception>([&] { config.GetParam<int>("cfg/domain"); }).find("Data type conversion to int"),
            std::string::npos);
}

TEST_F(ConfigTest, UnreadableFileIsReported) {
  // A missing file and a YAML syntax error throw with the same prefix; only the prefix is checked
  // because the rest is parser text.
  const std::string text = raised<pek::Exception>([&] { config.LoadConfig("/nonexistent/toskstub.yaml"); });
  EXPECT_EQ(text.rfind("Cannot load configuration file /nonexistent/toskstub.yaml: ", 0), 0u) << text;
  const std::string bad = raised<pek::Exception>([&] { config.LoadConfig(yamlFile("cfg: [unclosed\n")); });
  EXPECT_EQ(bad.rfind("Cannot load configuration file ", 0), 0u) << bad;
}

TEST_F(ConfigTest, FrameworkOptionsApplyAfterTheFile) {
  config.AddParam<std::string>("cfg/log_level", "INFO");
  config.AddParam<std::string>("cfg/filename", "");
  // No exception comes from the unknown --other; the values of -l and --config are only stored
  // until ApplyCmdLineOptions.
  const char* argv[] = {"prog", "--other", "-l", "DEBUG", "--config", "x.yaml"};
  config.ParseOptions(6, const_cast<char**>(argv));
  // Loaded after parsing, the file's WARN is what a read sees until the stored options are
  // applied, so command-line values win over the file.
  config.LoadConfig(yamlFile("cfg:\n  log_level: WARN\n"));
  EXPECT_EQ(config.GetParam<std::string>("cfg/log_level"), "WARN");
  config.ApplyCmdLineOptions();
  EXPECT_EQ(config.GetParam<std::string>("cfg/log_level"), "DEBUG");
  EXPECT_EQ(config.GetParam<std::string>("cfg/filename"), "x.yaml");
}

TEST_F(ConfigTest, LoggingFallsBackToTheConsoleAtTheConfiguredLevel) {
  config.AddParam<std::string>("cfg/log_level", "WARN");
  // This properties file does not exist, so ConfigureLogging falls back to a single console
  // appender at the cfg/log_level level.
  config.AddParam<std::string>("cfg/log_properties", "no/such/log.properties");
  config.ConfigureLogging("");
  auto root = log4cplus::Logger::getRoot();
  EXPECT_EQ(root.getLogLevel(), log4cplus::WARN_LOG_LEVEL);
  ASSERT_EQ(root.getAllAppenders().size(), 1u);
  EXPECT_EQ(root.getAllAppenders()[0]->getName(), "console");

  // yamlFile only supplies the temporary path here; the content is a log4cplus properties file,
  // not YAML.
  const std::string properties = yamlFile("log4cplus.rootLogger=ERROR, A\nlog4cplus.appender.A=log4cplus::NullAppender\n");
  config.SetParam<std::string>("cfg/log_level", "TRACE");
  config.ConfigureLogging(properties);
  ASSERT_EQ(root.getAllAppenders().size(), 1u);
  EXPECT_EQ(root.getAllAppenders()[0]->getName(), "A");
  EXPECT_EQ(root.getLogLevel(), log4cplus::TRACE_LOG_LEVEL);  // the level given wins
  // The root logger is process-wide and outlives this test, so its level is put back.
  root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
}

}  // namespace
