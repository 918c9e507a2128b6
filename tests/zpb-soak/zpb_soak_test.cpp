// Soak run of the ZPB binding in separate processes: two publishers, two subscribers, a
// server and a client for ZPB_SOAK_SECONDS (default 24). A third of the way in one
// subscriber is killed and restarted, two thirds in the server. Afterwards: the subscriber
// that read throughout lost and repeated nothing, the restarted one nothing after its
// return, every request ended (answered or raised), and no process that stayed up grew
// threads or descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ChildProcess.h"

namespace {

using zpbbench::ChildProcess;

std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ZPB_SOAK_NODE};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = std::make_unique<ChildProcess>(argv);
  const std::string line = child->readLine(std::chrono::seconds(15));
  if (line != "ready") throw std::runtime_error(args[0] + " did not start: " + line);
  return child;
}

void awaitConnected(ChildProcess& subscriber) {
  const std::string line = subscriber.readLine(std::chrono::seconds(15));
  if (line != "connected") throw std::runtime_error("subscriber not connected: " + line);
}

std::string census(ChildProcess& child) { return child.call("census"); }

// The census once it is back to what it was, or the last one after 10 s: a socket whose peer
// was restarted may be between its old and its new connection when first asked.
std::string censusSettledTo(ChildProcess& child, const std::string& before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string now = census(child);
  while (now != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = census(child);
  }
  return now;
}

struct Feed {
  std::string port;
  uint64_t count = 0, first = 0, last = 0, duplicates = 0, missing = 0;
};

Feed parseFeed(const std::string& line) {
  std::istringstream in(line);
  Feed f;
  std::string word;
  in >> word >> f.port >> word >> f.count >> word >> f.first >> word >> f.last >> word >> f.duplicates >> word >>
      f.missing;
  if (word != "missing") throw std::runtime_error("bad report: " + line);
  return f;
}

struct Calls {
  uint64_t calls = 0, ok = 0, failed = 0;
};

Calls parseCalls(const std::string& line) {
  std::istringstream in(line);
  Calls c;
  std::string word;
  in >> word >> c.calls >> word >> c.ok >> word >> c.failed;
  if (word != "failed") throw std::runtime_error("bad report: " + line);
  return c;
}

uint64_t sentCount(ChildProcess& publisher) {
  const std::string line = publisher.call("stop");
  std::istringstream in(line);
  std::string word;
  uint64_t n = 0;
  in >> word >> n;
  if (word != "sent") throw std::runtime_error("publisher: " + line);
  return n;
}

TEST(ZpbSoak, ProcessesRunKilledAndRestartedWithoutLossOrLeak) {
  const char* env = std::getenv("ZPB_SOAK_SECONDS");
  const double seconds = env != nullptr ? std::atof(env) : 24.0;
  const std::string pubA = std::to_string(zpbbench::freePort());
  const std::string pubB = std::to_string(zpbbench::freePort());
  const std::string rr = std::to_string(zpbbench::freePort());

  auto server = start({"server", rr});
  auto publisherA = start({"pub", pubA, "1"});
  auto publisherB = start({"pub", pubB, "2"});
  auto steady = start({"sub", pubA, pubB});
  auto restarted = start({"sub", pubA, pubB});
  auto client = start({"client", rr});
  awaitConnected(*steady);
  awaitConnected(*restarted);

  const std::string steadyBefore = census(*steady);
  const std::string clientBefore = census(*client);
  const std::string publisherBefore = census(*publisherA);

  const auto begin = std::chrono::steady_clock::now();
  const auto at = [&](double fraction) {
    return begin + std::chrono::milliseconds(static_cast<long>(seconds * fraction * 1000));
  };
  // Well below what a subscriber keeps up with.
  publisherA->send("start 500");
  publisherB->send("start 500");

  std::this_thread::sleep_until(at(1.0 / 3));
  restarted->kill();
  restarted->wait(std::chrono::seconds(5));
  restarted = start({"sub", pubA, pubB});
  awaitConnected(*restarted);

  std::this_thread::sleep_until(at(2.0 / 3));
  const Calls beforeServerLoss = parseCalls(client->call("report"));
  server->kill();
  server->wait(std::chrono::seconds(5));
  server = start({"server", rr});

  std::this_thread::sleep_until(at(1.0));
  const uint64_t sentA = sentCount(*publisherA);
  const uint64_t sentB = sentCount(*publisherB);
  // What is on its way arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const std::vector<uint64_t> sent{sentA, sentB};
  steady->send("report");
  for (size_t i = 0; i < 2; ++i) {
    const Feed f = parseFeed(steady->readLine());
    SCOPED_TRACE("steady subscriber, publisher " + f.port);
    EXPECT_EQ(f.first, 1u);
    EXPECT_EQ(f.last, sent[i]);
    EXPECT_EQ(f.count, sent[i]);
    EXPECT_EQ(f.duplicates, 0u);
    EXPECT_EQ(f.missing, 0u);
  }
  restarted->send("report");
  for (size_t i = 0; i < 2; ++i) {
    const Feed f = parseFeed(restarted->readLine());
    SCOPED_TRACE("restarted subscriber, publisher " + f.port);
    EXPECT_GT(f.first, 1u);
    EXPECT_EQ(f.last, sent[i]);
    EXPECT_EQ(f.duplicates, 0u);
    EXPECT_EQ(f.missing, 0u);
  }

  // The client answers, so no call hung; calls made since the server returned succeed.
  const Calls end = parseCalls(client->call("report", std::chrono::seconds(10)));
  EXPECT_EQ(end.calls, end.ok + end.failed);
  EXPECT_GT(beforeServerLoss.ok, 0u);
  EXPECT_GT(end.ok, beforeServerLoss.ok);
  // Calls in flight while the server was away may fail, nothing else.
  EXPECT_LT(end.failed, end.calls / 2);

  EXPECT_EQ(censusSettledTo(*steady, steadyBefore), steadyBefore);
  EXPECT_EQ(censusSettledTo(*client, clientBefore), clientBefore);
  EXPECT_EQ(censusSettledTo(*publisherA, publisherBefore), publisherBefore);

  for (ChildProcess* child : {server.get(), publisherA.get(), publisherB.get(), steady.get(), restarted.get(), client.get()}) {
    child->send("quit");
    EXPECT_EQ(child->wait(std::chrono::seconds(10)), 0);
  }
}

}  // namespace
