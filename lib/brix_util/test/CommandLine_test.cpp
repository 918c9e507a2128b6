/*
 * Tests the command-line readers on writable argument vectors. For ParseOpcuaServerUrl it checks
 * the returned address, which tokens are blanked in place, that argc and the terminating null
 * stay, the duplicate error and the help text. For ParseLogOption it checks the effect on the
 * default hierarchy's threshold. Each case builds a fresh Args, so blanked tokens never carry over
 * to the next case. The log tests re-enable every level before each case and after the fixture.
 */
#include "brix/util/CommandLine.h"

#include <gtest/gtest.h>

#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <sstream>
#include <stdexcept>

#include "wub/app/DataContext.h"

namespace {

using brix::util::opcua::ParseOpcuaServerUrl;
using Tokens = std::vector<std::string>;

// A writable argument vector with argv[argc] == nullptr.
class Args {
 public:
  // The pointers refer to the owned strings' own buffers, so blanking through argv changes
  // storage_. Copying is deleted because a copy's pointers would still refer to the original's
  // strings.
  explicit Args(Tokens args) : storage_(std::move(args)) {
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(storage_.size());
  }
  Args(const Args&) = delete;
  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }
  // Reads through the pointers, so it shows tokens as the parser left them, without the
  // terminating null.
  Tokens Now() const { return Tokens(pointers_.begin(), pointers_.end() - 1); }
  // Proves the parser changed neither argc nor the null after the last token.
  bool Intact() const { return argc_ == static_cast<int>(storage_.size()) && pointers_.back() == nullptr; }

 private:
  Tokens storage_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

// A blanked token keeps its length, matching how argv is overwritten in place.
std::string Blanks(const std::string& token) { return std::string(token.size(), ' '); }

const std::string URL = "opc.tcp://127.0.0.1:4840";
const std::string S = "-s";
const std::string LONG = "--opcuaserver";

TEST(ParseOpcuaServerUrl, BlanksExactlyTheOptionsTokens) {
  struct Case {
    Tokens args;
    std::optional<std::string> url;
    Tokens after;
  };
  // The spaced address is 22 characters long: its blanks are removed before the slash is appended,
  // while the token itself is blanked at full length. Tokens with the same text before the option
  // or after "--" are not touched. Cases that yield no address leave argv unchanged.
  const Case cases[] = {
      {{"prog", S, URL}, URL + "/", {"prog", Blanks(S), Blanks(URL)}},
      {{"prog", LONG, URL + "/"}, URL + "/", {"prog", Blanks(LONG), Blanks(URL + "/")}},
      {{"prog", LONG + "=" + URL}, URL + "/", {"prog", Blanks(LONG + "=" + URL)}},
      {{"prog", S + URL}, URL + "/", {"prog", Blanks(S + URL)}},
      {{"prog", S, " opc.tcp://host :4840 "}, "opc.tcp://host:4840/", {"prog", "  ", std::string(22, ' ')}},
      // Other options, positional arguments of the same text and whatever follows "--"
      // stay as they are.
      {{"prog", "-x", URL, "--other=1", S, URL, "--", S, "x"},
       URL + "/",
       {"prog", "-x", URL, "--other=1", Blanks(S), Blanks(URL), "--", S, "x"}},
      {{"prog", "-l", "DEBUG", "pos"}, std::nullopt, {"prog", "-l", "DEBUG", "pos"}},
      {{"prog"}, std::nullopt, {"prog"}},
      {{"prog", "-x", S}, std::nullopt, {"prog", "-x", S}},  // -s without its value
      {{"prog", S, ""}, std::nullopt, {"prog", S, ""}},      // an empty address is none
      {{"prog", S, "   "}, std::nullopt, {"prog", S, "   "}},
  };
  for (const auto& c : cases) {
    Args args(c.args);
    EXPECT_EQ(ParseOpcuaServerUrl(args.argc(), args.argv()), c.url) << c.args.back();
    EXPECT_EQ(args.Now(), c.after);
    EXPECT_TRUE(args.Intact());
  }
}

// The duplicate is detected before anything is blanked, so argv ends up as it was given.
TEST(ParseOpcuaServerUrl, TwiceIsAnErrorAndChangesNothing) {
  const Tokens given = {"prog", S, URL, LONG + "=" + URL};
  Args args(given);
  try {
    ParseOpcuaServerUrl(args.argc(), args.argv());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "option '--opcuaserver' cannot be specified more then once");
  }
  EXPECT_EQ(args.Now(), given);
}

TEST(ParseOpcuaServerUrl, HelpLine) {
  std::ostringstream out;
  // The old buffer is restored before the check, so a failure message still reaches the console.
  auto* old = std::cout.rdbuf(out.rdbuf());
  brix::util::opcua::PrintParseOpcuaHelp();
  std::cout.rdbuf(old);
  EXPECT_EQ(out.str(), "  -s [ --opcuaserver ] arg   OPCUA server URL\n");
}

class ParseLogOptionTest : public ::testing::Test {
 protected:
  // The logger itself lets everything through, so only the hierarchy's disable threshold decides
  // what Lowest reports.
  void SetUp() override {
    log4cplus::Logger::getDefaultHierarchy().enableAll();
    logger_.setLogLevel(log4cplus::ALL_LOG_LEVEL);
  }
  void TearDown() override { log4cplus::Logger::getDefaultHierarchy().enableAll(); }

  // The lowest level the logger lets through.
  std::string Lowest() const {
    // Levels are tried from the lowest up, so the first enabled one is the threshold. Example:
    // after "-l WARN", TRACE, DEBUG and INFO are off and WARN is returned.
    for (const auto& [level, name] : {std::pair{log4cplus::TRACE_LOG_LEVEL, "TRACE"},
                                      {log4cplus::DEBUG_LOG_LEVEL, "DEBUG"},
                                      {log4cplus::INFO_LOG_LEVEL, "INFO"},
                                      {log4cplus::WARN_LOG_LEVEL, "WARN"},
                                      {log4cplus::ERROR_LOG_LEVEL, "ERROR"}})
      if (logger_.isEnabledFor(level)) return name;
    return "none";
  }

  log4cplus::Logger logger_ = log4cplus::Logger::getInstance("brixUtilTest");
  wub::app::DataContext context_;
};

TEST_F(ParseLogOptionTest, Table) {
  struct Case {
    Tokens args;
    std::string lowest;
  };
  // Lowercase "warn" is accepted. Of two "-l" options only the first applies. A missing value, an
  // unknown name or an unrelated option leaves TRACE enabled.
  const Case cases[] = {
      {{"prog", "-l", "DEBUG"}, "DEBUG"},
      {{"prog", "--log-level", "DEBUG"}, "DEBUG"},
      {{"prog", "--log-level=warn"}, "WARN"},
      {{"prog", "-x", "-l", "ERROR", "-l", "TRACE"}, "ERROR"},  // the first counts
      {{"prog", "-l", "INFO", "pos", "--other"}, "INFO"},
      {{"prog", "-l", "LOUD"}, "TRACE"},  // unknown level: unchanged
      {{"prog", "-l"}, "TRACE"},          // does not parse: unchanged
      {{"prog", "-s", "x"}, "TRACE"},
  };
  for (const auto& c : cases) {
    // A case can only disable levels, so each one starts again from everything enabled.
    log4cplus::Logger::getDefaultHierarchy().enableAll();
    Args args(c.args);
    brix::util::logger::ParseLogOption(args.argc(), args.argv(), context_);
    EXPECT_EQ(Lowest(), c.lowest) << c.args.back();
    // ParseLogOption must leave every token of argv unchanged.
    EXPECT_EQ(args.Now(), c.args);
  }
}

}  // namespace
