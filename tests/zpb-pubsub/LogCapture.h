// Collects what one logger writes, so tests can check log texts exactly.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

namespace zpbtest {

// Attaches an appender to one named logger for its own lifetime and keeps each event's level and
// message. One mutex guards the list, since logging may happen on any thread.
class LogCapture {
 public:
  struct Entry {
    log4cplus::LogLevel level;
    std::string text;
  };

  // The logger's level is saved and replaced, by TRACE by default so no message is filtered out
  // before the appender sees it. The destructor restores the saved level.
  explicit LogCapture(const std::string& loggerName, log4cplus::LogLevel level = log4cplus::TRACE_LOG_LEVEL)
      : m_logger(log4cplus::Logger::getInstance(loggerName)), m_oldLevel(m_logger.getLogLevel()) {
    m_appender = log4cplus::SharedAppenderPtr(new Appender(*this));
    m_appender->setName("capture");
    m_logger.addAppender(m_appender);
    m_logger.setLogLevel(level);
  }

  ~LogCapture() {
    m_logger.removeAppender(m_appender);
    m_logger.setLogLevel(m_oldLevel);
  }

  // Returns a copy taken under the lock, so callers can iterate while other threads keep logging.
  std::vector<Entry> entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

  std::vector<std::string> texts(log4cplus::LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
      if (e.level == level) out.push_back(e.text);
    }
    return out;
  }

  // Matches the whole text at exactly this level, neither a substring nor other levels.
  bool contains(log4cplus::LogLevel level, const std::string& text) const {
    const auto all = texts(level);
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
  }

 private:
  class Appender : public log4cplus::Appender {
   public:
    explicit Appender(LogCapture& owner) : m_owner(owner) {}
    // log4cplus requires derived appenders to call destructorImpl from their own destructor.
    ~Appender() override { destructorImpl(); }
    void close() override {}

   protected:
    // Runs on the logging thread and locks the owner's mutex, so entries() and clear() never see a
    // half-updated vector.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
      std::lock_guard<std::mutex> lock(m_owner.m_mutex);
      m_owner.m_entries.push_back({event.getLogLevel(), event.getMessage()});
    }

   private:
    LogCapture& m_owner;
  };

  log4cplus::Logger m_logger;
  log4cplus::LogLevel m_oldLevel;
  log4cplus::SharedAppenderPtr m_appender;
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace zpbtest
