// Several threads send commands while replies arrive and the serving process goes away and
// comes back: every command's future completes exactly once, with a result or a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/DaxException.h"
#include "support/Middleware.h"
#include "support/Peer.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;

namespace {

// Counts ERROR entries of the client engine: a promise completed twice would show up here.
class ErrorCounter : public log4cplus::Appender {
 public:
  // log4cplus requires a derived appender to call destructorImpl() in its own destructor, so the
  // appender is closed while this object's members still exist.
  ~ErrorCounter() override { destructorImpl(); }
  // There is nothing of its own to release.
  void close() override {}
  std::atomic<int> errors{0};

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    // Only events at ERROR or above whose message contains "complete" are counted; any other error
    // text leaves the counter at zero.
    if (event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL && event.getMessage().find("complete") != std::string::npos) {
      ++errors;
    }
  }
};

// Tallies of how each command ended, written concurrently by continuations on whatever threads
// complete the futures: the counters are atomic, and the text list is guarded by the mutex.
struct Outcomes {
  void unexpected(const std::string& what) {
    // The count is raised outside the lock. Only the first five texts are kept, so the failure
    // message stays short however many commands go wrong.
    ++other;
    std::lock_guard<std::mutex> lock(mutex);
    if (texts.size() < 5) texts.push_back(what);
  }
  std::string unexpectedTexts() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string all;
    for (const auto& t : texts) all += t + "; ";
    return all;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
  std::atomic<int> results{0};
  std::atomic<int> disconnected{0};
  std::atomic<int> timeouts{0};
  std::atomic<int> remote{0};  // answered by a server that had not yet registered the service
  std::atomic<int> other{0};
  std::atomic<int> refused{0};  // the command raised before a future existed
};

TEST(Stress, EveryFutureCompletesExactlyOnceWhileTheServerDrops) {
  // The appender goes on the engine's logger before any client exists, so errors raised during the
  // whole run are counted. It is removed again at the end.
  log4cplus::SharedAppenderPtr counter(new ErrorCounter);
  // The reference stays valid as long as `counter` holds the appender, which lasts to the end of
  // the test.
  auto& errors = static_cast<ErrorCounter&>(*counter).errors;
  log4cplus::Logger engineLog = log4cplus::Logger::getInstance("daxZpbClientAsyncImpl");
  engineLog.addAppender(counter);

  const int port = brix::testing::freePort();
  auto peer = std::make_unique<rrtest::Peer>(port);
  // Both clients get a 3000 ms reply time, so commands lost with the killed peer can end through
  // the TimeoutException branch instead of waiting indefinitely.
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(port, "SaCmdsLater", rrtest::replyTime(3000ms));
  auto ps = rrtest::client<brixlcsif::PsCmdsAsync>(port, "PsCmdsLater", rrtest::replyTime(3000ms));
  rrtest::connect(*sa);
  rrtest::connect(*ps);
  const auto saCalls = brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsAsync, boost::future<bool>>();
  const auto psCalls = brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsAsync, boost::future<bool>>();

  constexpr int kThreads = 6;
  constexpr int kPerThread = 150;
  // One slot per command: how often its continuation ran.
  std::vector<std::atomic<int>> runs(kThreads * kPerThread);
  Outcomes outcomes;
  std::mutex futuresMutex;
  std::vector<boost::future<void>> continuations;

  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // For example, thread 2, command 5 gets slot 2 × 150 + 5 = 305.
        const int slot = t * kPerThread + i;
        boost::future<bool> result;
        try {
          // Odd threads drive `sa` and even threads drive `ps`. `i` modulo the table size cycles
          // through every command of the kit.
          result = t % 2 ? saCalls[i % saCalls.size()].invoke(*sa) : psCalls[i % psCalls.size()].invoke(*ps);
        } catch (const orv::dax::DaxException&) {
          // No future exists, so nothing else will touch this slot. Setting it to 1 here keeps the
          // exactly-once check uniform over all 900 slots.
          ++outcomes.refused;
          runs[slot] = 1;
          continue;
        }
        // `slot` is captured by value. The run count is raised before get(), so a second
        // completion would leave 2 in the slot even if get() threw.
        auto done = result.then([&, slot](boost::future<bool> f) {
          ++runs[slot];
          try {
            if (f.get()) {
              ++outcomes.results;
            } else {
              outcomes.unexpected("false");
            }
          } catch (const orv::dax::TimeoutException&) {
            ++outcomes.timeouts;
          } catch (const orv::dax::UnhandledRemoteException& e) {
            // The restarted peer can answer before its service is registered. Only that exact text
            // counts as expected; other remote failures go to `other`.
            if (std::string(e.what()).find("No service registered") != std::string::npos) {
              ++outcomes.remote;
            } else {
              outcomes.unexpected(e.what());
            }
          } catch (const orv::dax::DaxException& e) {
            // The text is compared exactly. Any other DaxException message is unexpected.
            if (std::string(e.what()) == "Client disconnected") {
              ++outcomes.disconnected;
            } else {
              outcomes.unexpected(e.what());
            }
          } catch (const std::exception& e) {
            outcomes.unexpected(e.what());
          }
        });
        {
          // All senders push into the same vector, so the push happens under the mutex.
          std::lock_guard<std::mutex> lock(futuresMutex);
          continuations.push_back(std::move(done));
        }
        // Thread t pauses 500 × (t + 1) µs, from 0.5 ms for t = 0 to 3 ms for t = 5. Sending is
        // therefore spread out and overlaps the restart.
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (t + 1)));
      }
    });
  }
  // Replies flow before the server drops, with at least one request outstanding.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (outcomes.results < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  auto silent = rrtest::client<brixlcsif::SaCmdsAsync>(port, "SaCmdsSilent");
  rrtest::connect(*silent);
  // This client was given no reply time. Its command is still outstanding when the peer dies and
  // must end with a DaxException.
  auto outstanding = silent->RPC_SetPower(true);
  peer->kill();
  std::this_thread::sleep_for(150ms);
  // The new peer binds the same port, so the existing clients can reach it again.
  peer = std::make_unique<rrtest::Peer>(port);
  // The senders must be joined before `continuations` is read, because they keep pushing into it
  // until they finish.
  for (auto& s : senders) s.join();

  for (auto& c : continuations) {
    ASSERT_TRUE(brix::testing::readyWithin(c, std::chrono::seconds(30)));
  }
  for (std::size_t slot = 0; slot < runs.size(); ++slot) {
    ASSERT_EQ(1, runs[slot].load()) << "command " << slot;
  }
  // Each of the 900 commands must fall into exactly one of the five expected categories.
  EXPECT_EQ(kThreads * kPerThread,
            outcomes.results + outcomes.disconnected + outcomes.timeouts + outcomes.remote + outcomes.refused);
  EXPECT_EQ(0, outcomes.other.load()) << outcomes.unexpectedTexts();
  EXPECT_GT(outcomes.results.load(), 0) << "disconnected " << outcomes.disconnected << " timeouts " << outcomes.timeouts
                                        << " remote " << outcomes.remote << " refused " << outcomes.refused;
  ASSERT_TRUE(brix::testing::readyWithin(outstanding, std::chrono::seconds(30)));
  EXPECT_THROW(outstanding.get(), orv::dax::DaxException);

  sa->close();
  ps->close();
  silent->close();
  // Closing the clients must not run any continuation a second time, so every slot is checked
  // again afterwards.
  for (std::size_t slot = 0; slot < runs.size(); ++slot) EXPECT_EQ(1, runs[slot].load());
  // Any ERROR message about completing, such as a promise completed twice, fails the test here.
  EXPECT_EQ(0, errors.load());
  engineLog.removeAppender(counter);
}

// Synchronous callers share the client's socket with the thread that reads the replies:
// each caller gets the reply to its own command.
TEST(Stress, SynchronousCallersOnSeveralThreadsEachReadTheirOwnReply) {
  const int port = brix::testing::freePort();
  rrtest::Peer peer(port);
  // A 20 s reply time leaves room for 400 calls to queue behind each other on one client.
  auto sa = rrtest::client<brixlcsif::SaCmdsSync>(port, "SaCmds", rrtest::replyTime(20s));
  rrtest::connect(*sa);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 100;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The value depends on both i and t, so concurrent threads send different arguments. A
        // reply that reaches the wrong caller shows up as a mismatch.
        const bool power = (i + t) % 2 == 0;  // the peer answers with the argument
        try {
          if (sa->RPC_SetPower(power) != power) ++wrong;
        } catch (const std::exception&) {
          ++wrong;
        }
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
