// A C++ command client for the tests and the benchmark of Python-implemented services.
//
// usage: py_rr_client calls URI PsCmds|SaCmds sync|async
//          every command with the test kit's sample arguments, one line each:
//          "<command> true", "<command> false" or "<command> EXC <exception text>"
//        py_rr_client bench URI ROUNDS
//          ROUNDS synchronous SaCmds RPC_SetPower round trips after a warm-up; prints
//          "p50_us <x> p99_us <y>"
// Loads the ZPB middleware as programs do; every call waits at most 10 s.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "support/Middleware.h"

namespace {

const std::chrono::milliseconds kWait(10000);

template <class Client>
std::unique_ptr<Client> makeClient(const std::string& uri) {
  auto client = orv::dax::loadDaxForUri(uri).getClient<Client>(orv::dax::Uri(uri), rrtest::replyTime(kWait));
  rrtest::connect(*client);
  return client;
}

template <class Outcome>
void print(const std::string& name, Outcome&& outcome) {
  try {
    std::cout << name << (outcome() ? " true" : " false") << std::endl;
  } catch (const std::exception& e) {
    std::cout << name << " EXC " << e.what() << std::endl;
  }
}

template <class Client, class Calls>
void callSync(const std::string& uri, Calls calls) {
  auto client = makeClient<Client>(uri);
  for (auto& call : calls) print(call.name, [&] { return call.invoke(*client); });
}

template <class Client, class Calls>
void callAsync(const std::string& uri, Calls calls) {
  auto client = makeClient<Client>(uri);
  for (auto& call : calls) {
    print(call.name, [&] {
      auto result = call.invoke(*client);
      if (result.wait_for(boost::chrono::seconds(10)) != boost::future_status::ready) {
        throw std::runtime_error("no reply");
      }
      return result.get();
    });
  }
}

int bench(const std::string& uri, int rounds) {
  auto client = makeClient<brixlcsif::SaCmdsSync>(uri);
  for (int i = 0; i < std::min(rounds, 500); ++i) client->RPC_SetPower(true);
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    client->RPC_SetPower(true);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  std::cout << "p50_us " << us[us.size() / 2] << " p99_us " << us[us.size() * 99 / 100] << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "calls") {
      const std::string& uri = args[1];
      const bool sync = args[3] == "sync";
      if (args[2] == "PsCmds" && sync) {
        callSync<brixlcsif::PsCmdsSync>(uri, brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsSync, bool>());
      } else if (args[2] == "PsCmds") {
        callAsync<brixlcsif::PsCmdsAsync>(
            uri, brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsAsync, boost::future<bool>>());
      } else if (sync) {
        callSync<brixlcsif::SaCmdsSync>(uri, brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsSync, bool>());
      } else {
        callAsync<brixlcsif::SaCmdsAsync>(
            uri, brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsAsync, boost::future<bool>>());
      }
      return 0;
    }
    if (args.size() == 3 && args[0] == "bench") return bench(args[1], std::max(1, std::atoi(args[2].c_str())));
  } catch (const std::exception& e) {
    std::cerr << "py_rr_client: " << e.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: py_rr_client calls URI PsCmds|SaCmds sync|async | bench URI ROUNDS\n";
  return 2;
}
