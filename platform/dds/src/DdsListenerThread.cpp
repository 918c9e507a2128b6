#include "dax/DdsListenerThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"

namespace orv::dax::dds {

namespace {

// The innermost scope of this thread; trivially destructible, so safe in a loaded library.
thread_local const ListenerScope* t_innermost = nullptr;

log4cplus::Logger logger() { return log4cplus::Logger::getInstance("daxDdsListenerThread"); }

// Runs handed-over deletions one by one, in order, on a thread of its own.
class DeletionThread {
 public:
  void post(std::function<void()> deletion) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
      // Never joined: the object is never destroyed, and exit waits through drain() instead.
      std::thread([this] { run(); }).detach();
      m_started = true;
    }
    m_queue.push_back(std::move(deletion));
    m_wake.notify_one();
  }

  // Returns once every deletion handed over before has run.
  void drain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return !m_queue.empty(); });
      std::function<void()> deletion = std::move(m_queue.front());
      m_queue.pop_front();
      m_running = true;
      lock.unlock();
      try {
        deletion();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Deleting a DDS entity off its listener thread raised: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(logger(), "Deleting a DDS entity off its listener thread raised an unknown exception");
      }
      deletion = nullptr;  // the shares it held go before the next one starts
      lock.lock();
      m_running = false;
      if (m_queue.empty()) m_idle.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  bool m_started = false;
  bool m_running = false;
};

// Leaked on purpose: a listener thread may still hand over a deletion while statics are
// destroyed at exit.
DeletionThread& deletionThread() {
  static DeletionThread* const thread = new DeletionThread();
  return *thread;
}

// Made at the first hand-over, so destroyed at exit before what was made earlier (the
// middleware objects and their participants, Fast DDS itself): waits for the deletions.
struct DrainAtExit {
  ~DrainAtExit() { deletionThread().drain(); }
};

}  // namespace

ListenerScope::ListenerScope(const eprosima::fastdds::dds::DomainParticipant& participant)
    : m_participant(&participant), m_outer(t_innermost) {
  t_innermost = this;
}

ListenerScope::~ListenerScope() { t_innermost = m_outer; }

bool onListenerThreadOf(const eprosima::fastdds::dds::DomainParticipant& participant) {
  for (const ListenerScope* scope = t_innermost; scope != nullptr; scope = scope->m_outer) {
    if (scope->m_participant == &participant) return true;
  }
  return false;
}

void failIfOnListenerThread(const eprosima::fastdds::dds::DomainParticipant& participant, const std::string& uri) {
  if (!onListenerThreadOf(participant)) return;
  const std::string text =
      "A DDS entity cannot be made inside a DDS callback of its participant: make entities outside the callback. "
      "Uri: " +
      uri;
  LOG4CPLUS_ERROR(logger(), text);
  throw_exception(IllegalStateException(text));
}

void deleteOffListenerThread(const eprosima::fastdds::dds::DomainParticipant& participant,
                             std::function<void()> deletion) {
  if (!onListenerThreadOf(participant)) {
    deletion();
    return;
  }
  static DrainAtExit drainAtExit;
  deletionThread().post(std::move(deletion));
}

}  // namespace orv::dax::dds
