// One thread running posted tasks in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orv::dax::opcua::client {

class SerialExecutor {
 public:
  explicit SerialExecutor(std::string name);
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Tasks posted after stop() are dropped.
  void post(std::function<void()> task);
  bool inThisThread() const { return std::this_thread::get_id() == m_threadId; }
  // Runs what is queued, then ends the thread (detached when called from it).
  void stop();

 private:
  // Shared with the thread so that it may outlive the executor when detached.
  struct Shared {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace orv::dax::opcua::client
