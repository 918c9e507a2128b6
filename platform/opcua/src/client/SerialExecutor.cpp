/*
 * Runs posted tasks one at a time, in posting order, on a single worker thread. The queue, mutex,
 * condition variable and stop flag live in a shared block that the worker holds too, so a detached
 * worker keeps them alive after the executor is destroyed.
 */
#include "client/SerialExecutor.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace orv::dax::opcua::client {

SerialExecutor::SerialExecutor(std::string name) : m_shared(std::make_shared<Shared>()) {
  m_shared->name = std::move(name);
  // The thread captures its own copy of the shared block, not this, so run never touches the
  // executor object.
  m_thread = std::thread([shared = m_shared] { run(shared); });
  // Stored once because get_id() on the thread object returns a default id after join or detach.
  m_threadId = m_thread.get_id();
}

SerialExecutor::~SerialExecutor() { stop(); }

void SerialExecutor::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Tasks posted once stopping is set are discarded without notice.
    if (m_shared->stopping) return;
    m_shared->tasks.push_back(std::move(task));
  }
  m_shared->wake.notify_one();
}

void SerialExecutor::stop() {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stopping = true;
  }
  m_shared->wake.notify_one();
  if (!m_thread.joinable()) return;
  // A thread cannot join itself, so a stop from one of its own tasks detaches instead.
  if (inThisThread()) {
    m_thread.detach();  // the last owner let go from one of our tasks
  } else {
    m_thread.join();
  }
}

void SerialExecutor::run(const std::shared_ptr<Shared>& shared) {
  static const auto logger = log4cplus::Logger::getInstance("daxOpcuaClient");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
      // The wait ends only when stopping or non-empty, so an empty queue here means stopping;
      // queued tasks are all run before the thread ends.
      if (shared->tasks.empty()) return;
      task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(logger, shared->name << ": callback failed: " << e.what());
    } catch (...) {
      LOG4CPLUS_ERROR(logger, shared->name << ": callback failed with an unknown exception");
    }
    task = nullptr;  // captured state released on this thread, before the next wait
  }
}

}  // namespace orv::dax::opcua::client
