// Replays one data set: a series of time-stamped samples published on a thread of its
// own, forwards and back again, each followed by a pause of the time-stamp difference to
// the next one (measured from the start of its cycle, on the steady clock).
//
// Threads: PublishAsync starts the publishing thread; from then on the owner touches only
// the stop flag and the future. Stopping takes effect at the next cycle, so after the
// current pause; a single sample is republished every second and a finished one-way run
// only waits, both checking the stop flag every 100 ms. The owner sets the stop flag and
// waits on the future before it destroys the object.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "Logger.h"
#include "Pacing.h"
#include "dax/ps/Publisher.h"
#include "toskstubif/AltAz.h"
#include "toskstubif/DomeTemperature.h"

namespace toskstub {

// The clock and the sleep of the publishing loop; tests replace them to see the pauses.
struct DataSetTiming {
  using Clock = std::chrono::steady_clock;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<void(Clock::time_point)> sleepUntil = [](Clock::time_point t) { std::this_thread::sleep_until(t); };
};

class DataSetPublisherBase {
 public:
  DataSetPublisherBase(std::chrono::milliseconds timeout, std::string uri)
      : m_timeout(timeout), m_uri(std::move(uri)) {}
  virtual ~DataSetPublisherBase() = default;
  DataSetPublisherBase(const DataSetPublisherBase&) = delete;
  DataSetPublisherBase& operator=(const DataSetPublisherBase&) = delete;

  // Starts publishing from the first sample; the future yields false when there was nothing
  // to publish or a publish failed, true once the stop flag ended it.
  virtual std::future<bool> PublishAsync(bool repeat) = 0;

  void Stop() { m_stop.store(true); }

 protected:
  std::atomic<bool> m_stop{false};
  std::chrono::milliseconds m_timeout;
  std::string m_uri;
};

// The text raised for a data set without publisher (a plug-in may hand out none).
inline constexpr const char* kNullPublisher = "Dax publisher is nullptr in DataSetPublisher";

// The name of a topic type in the log lines.
template <class T>
struct DataSetTypeName;
template <>
struct DataSetTypeName<toskstubif::AltAz> {
  static constexpr const char* value = "AltAz";
};
template <>
struct DataSetTypeName<toskstubif::DomeTemperature> {
  static constexpr const char* value = "DomeTemperature";
};

template <class T>
class DataSetPublisher : public DataSetPublisherBase {
 public:
  using Samples = std::map<double, std::shared_ptr<T>>;
  using Formatter = std::function<std::string(const T&)>;

  // Pause between republications of a single sample, and the stop flag's polling period.
  static constexpr std::chrono::milliseconds kSingleSamplePause{1000};
  static constexpr std::chrono::milliseconds kStopPoll{100};

  DataSetPublisher(std::unique_ptr<orv::dax::ps::Publisher<T>> publisher, Samples samples,
                   std::chrono::milliseconds timeout, std::string uri, Formatter formatter = {},
                   DataSetTiming timing = {})
      : DataSetPublisherBase(timeout, std::move(uri)),
        m_logger(log4cplus::Logger::getInstance(GetLogger().getName() + ".DataSetPublisher")),
        m_publisher(std::move(publisher)),
        m_samples(std::move(samples)),
        m_formatter(std::move(formatter)),
        m_timing(std::move(timing)) {}

  std::future<bool> PublishAsync(bool repeat) override {
    if (!m_publisher) throw std::runtime_error(kNullPublisher);
    m_stop.exchange(false);
    m_repeat = repeat;
    return std::async(std::launch::async, &DataSetPublisher::Publish, this);
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool Publish() {
    if (m_samples.empty()) {
      LOG4CPLUS_INFO(m_logger, "Empty data container");
      return false;
    }
    const std::vector<typename Samples::const_iterator> series = Series();
    const char* const name = DataSetTypeName<T>::value;
    std::size_t position = 0;
    bool forwards = true;
    bool first = true;
    bool finished = false;
    for (;;) {
      if (m_stop.load()) {
        LOG4CPLUS_INFO(m_logger, "Stopped publishing " << name);
        return true;
      }
      if (finished) {
        SleepUntilStopped(m_timing.now() + kStopPoll);
        continue;
      }
      const auto start = m_timing.now();
      const auto& [time, sample] = *series[position];
      double period = 0;
      if (series.size() == 1) {
        finished = !m_repeat;
        period = m_repeat ? std::chrono::duration<double>(kSingleSamplePause).count() : 0;
      } else if (!m_repeat && position + 1 == series.size()) {
        finished = true;
      } else {
        position = NextOnWalk(position, forwards, series.size());
        period = std::abs(time - series[position]->first);
      }
      if (first) {
        LOG4CPLUS_INFO(m_logger, "Start publishing " << name);
        first = false;
      }
      try {
        m_publisher->publish(*sample, m_timeout);
      } catch (...) {
        LOG4CPLUS_WARN(m_logger, "Timeout occured during publish");
        return false;
      }
      if (m_logger.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) LogPublished(*sample, period);
      if (series.size() == 1) {
        SleepUntilStopped(SaturatedDeadline(start, period));
      } else {
        m_timing.sleepUntil(SaturatedDeadline(start, period));
      }
    }
  }

  std::vector<typename Samples::const_iterator> Series() const {
    std::vector<typename Samples::const_iterator> series;
    for (auto it = m_samples.begin(); it != m_samples.end(); ++it) series.push_back(it);
    return series;
  }

  // Sleeps until `deadline` or until the stop flag is seen, looking at it every kStopPoll.
  void SleepUntilStopped(Clock::time_point deadline) const {
    while (!m_stop.load()) {
      const auto now = m_timing.now();
      if (now >= deadline) return;
      m_timing.sleepUntil(deadline - now > kStopPoll ? now + kStopPoll : deadline);
    }
  }

  void LogPublished(const T& sample, double period) {
    std::ostringstream text;
    text << "Published: " << DataSetTypeName<T>::value;
    if (m_formatter) text << " Values: " << m_formatter(sample);
    text << " Period: " << period << "[s]" << " Uri: " << m_uri;
    LOG4CPLUS_DEBUG(m_logger, text.str());
  }

  log4cplus::Logger m_logger;
  std::unique_ptr<orv::dax::ps::Publisher<T>> m_publisher;
  Samples m_samples;
  Formatter m_formatter;
  DataSetTiming m_timing;
  bool m_repeat = true;
};

// The values of a sample as the DEBUG lines show them.
std::string FormatAltAz(const toskstubif::AltAz& sample);
std::string FormatDomeTemperature(const toskstubif::DomeTemperature& sample);

}  // namespace toskstub
