// Reader helpers of the DDS subscribers: batches of samples copied out of the reader, the count
// of samples dropped because they did not decode, and the read condition with its wait set that
// the waiting reads and poll sleep on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fastdds/dds/core/condition/WaitSet.hpp>
#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/ReadCondition.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/icd/dds/DecodeFailures.h"
#include "dax/ps/dds/detail/DdsTime.h"

namespace orv::dax::ps::dds::detail {

using eprosima::fastrtps::types::ReturnCode_t;

// Samples of one take or read, copied out of the reader (never loaned): a copying take or read
// skips a payload that fails to decode, while a loan would hand it out as valid data holding
// whatever its slot held before (Fast DDS 2.9). Each call returns at most `capacity` samples;
// `dropped` tells how many payloads the last call skipped. A call that only met undecodable
// payloads goes on with the next ones, so RETCODE_NO_DATA means the reader has nothing usable.
// Not thread-safe; one batch serves one thread.
template <class DdsType>
class SampleBatch {
 public:
  // The most samples Fast DDS 2.9 returns from one call (max_samples_per_read).
  static constexpr int32_t kMaxCapacity = 32;

  explicit SampleBatch(eprosima::fastdds::dds::DataReader& reader, int32_t capacity = kMaxCapacity)
      : m_reader(reader), m_capacity(capacity > 0 && capacity < kMaxCapacity ? capacity : kMaxCapacity),
        m_data(static_cast<eprosima::fastdds::dds::LoanableCollection::size_type>(m_capacity)),
        m_infos(static_cast<eprosima::fastdds::dds::LoanableCollection::size_type>(m_capacity)) {}
  SampleBatch(const SampleBatch&) = delete;
  SampleBatch& operator=(const SampleBatch&) = delete;

  // maxSamples: LENGTH_UNLIMITED or a count; either is capped at the capacity.
  ReturnCode_t take(int32_t maxSamples) {
    return copy([&](int32_t n) {
      return m_reader.take(m_data, m_infos, n, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                           eprosima::fastdds::dds::ANY_VIEW_STATE, eprosima::fastdds::dds::ANY_INSTANCE_STATE);
    }, maxSamples);
  }

  ReturnCode_t read(int32_t maxSamples, eprosima::fastdds::dds::InstanceStateMask instances) {
    return copy([&](int32_t n) {
      return m_reader.read(m_data, m_infos, n, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                           eprosima::fastdds::dds::ANY_VIEW_STATE, instances);
    }, maxSamples);
  }

  ReturnCode_t takeInstance(int32_t maxSamples, const eprosima::fastrtps::rtps::InstanceHandle_t& handle) {
    return copy([&](int32_t n) {
      return m_reader.take_instance(m_data, m_infos, n, handle, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                                    eprosima::fastdds::dds::ANY_VIEW_STATE,
                                    eprosima::fastdds::dds::ANY_INSTANCE_STATE);
    }, maxSamples);
  }

  int32_t size() const { return static_cast<int32_t>(m_data.length()); }
  DdsType& sample(int32_t i) { return m_data[i]; }
  const eprosima::fastdds::dds::SampleInfo& info(int32_t i) const { return m_infos[i]; }
  uint64_t dropped() const { return m_dropped; }

 private:
  template <class Call>
  ReturnCode_t copy(Call&& call, int32_t maxSamples) {
    const int32_t n = maxSamples <= 0 || maxSamples > m_capacity ? m_capacity : maxSamples;
    uint64_t& failures = icd::dds::decodeFailuresOfThisThread();
    m_dropped = 0;
    for (;;) {
      // A copying call appends behind the current length.
      m_data.length(0);
      m_infos.length(0);
      const uint64_t before = failures;
      const ReturnCode_t code = call(n);
      const uint64_t skipped = failures - before;
      m_dropped += skipped;
      if (code != ReturnCode_t::RETCODE_NO_DATA || skipped == 0) return code;
    }
  }

  eprosima::fastdds::dds::DataReader& m_reader;
  int32_t m_capacity;
  eprosima::fastdds::dds::LoanableSequence<DdsType> m_data;
  eprosima::fastdds::dds::SampleInfoSeq m_infos;
  uint64_t m_dropped = 0;
};

// Samples of one reader dropped because their payload did not decode: counted, and reported by
// a WARN entry at most once per kInterval (the first drop at once), which tells how many were
// dropped since the previous entry and in all. Thread-safe.
class DecodeDrops {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  DecodeDrops(log4cplus::Logger logger, std::string uri) : m_logger(std::move(logger)), m_uri(std::move(uri)) {}

  void add(uint64_t count) {
    if (count == 0) return;
    const uint64_t total = m_total.fetch_add(count) + count;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unreported += count;
    const auto now = std::chrono::steady_clock::now();
    if (m_reported && now - m_lastReport < kInterval) return;
    LOG4CPLUS_WARN(m_logger, "Dropped " << m_unreported << " sample(s) that failed to decode (" << total
                                        << " in all) Uri:" << m_uri);
    m_reported = true;
    m_lastReport = now;
    m_unreported = 0;
  }

  uint64_t total() const { return m_total.load(); }

 private:
  log4cplus::Logger m_logger;
  std::string m_uri;
  std::atomic<uint64_t> m_total{0};
  std::mutex m_mutex;
  bool m_reported = false;
  std::chrono::steady_clock::time_point m_lastReport;
  uint64_t m_unreported = 0;
};

// How many samples a reader holds that nobody has read yet (those read but not taken, which
// the notifiers leave behind, are not counted).
inline std::size_t unreadCount(eprosima::fastdds::dds::DataReader& reader) {
  return static_cast<std::size_t>(reader.get_unread_count());
}

// Texts of one caller of ReadWait.
struct ReadWaitTexts {
  const char* waitError;          // raised, with " Uri:" URI " code:" code
  bool waitErrorLogPrefix;        // the ERROR entry starts with "errMsg:"
  const char* deleteFailure;      // logged when the condition cannot be deleted
  const char* deleteCodeLabel;    // " code:" or " code"
};

// A read condition on unread samples of alive instances, attached to a wait set of its own;
// both live for one call.
class ReadWait {
 public:
  ReadWait(eprosima::fastdds::dds::DataReader& reader, const std::string& uri, log4cplus::Logger logger,
           ReadWaitTexts texts)
      : m_reader(reader), m_uri(uri), m_logger(std::move(logger)), m_texts(texts) {
    m_condition = reader.create_readcondition(eprosima::fastdds::dds::NOT_READ_SAMPLE_STATE,
                                              eprosima::fastdds::dds::ANY_VIEW_STATE,
                                              eprosima::fastdds::dds::ALIVE_INSTANCE_STATE);
    if (m_condition == nullptr) {
      static const char* const kText = "Failed to create a read condition";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(std::runtime_error(kText));
    }
    const ReturnCode_t code = m_waitSet.attach_condition(*m_condition);
    if (code != ReturnCode_t::RETCODE_OK) {
      release();
      fail("Failed to attach a condition to a waitset.", code, true);
    }
    m_attached = true;
  }

  ~ReadWait() { release(); }
  ReadWait(const ReadWait&) = delete;
  ReadWait& operator=(const ReadWait&) = delete;

  // True when the condition woke the wait; false on a time-out or a wake-up without it.
  bool wait(int64_t ms) {
    eprosima::fastdds::dds::ConditionSeq active;
    const ReturnCode_t code = m_waitSet.wait(active, toDuration(ms));
    if (code == ReturnCode_t::RETCODE_TIMEOUT) return false;
    if (code != ReturnCode_t::RETCODE_OK) fail(m_texts.waitError, code, m_texts.waitErrorLogPrefix);
    return !active.empty();
  }

 private:
  [[noreturn]] void fail(const char* text, const ReturnCode_t& code, bool logPrefix) {
    const std::string message = std::string(text) + " Uri:" + m_uri + " code:" + codeText(code);
    LOG4CPLUS_ERROR(m_logger, (logPrefix ? "errMsg:" : "") << message);
    throw_exception(std::runtime_error(message));
  }

  void release() {
    if (m_condition == nullptr) return;
    if (m_attached) m_waitSet.detach_condition(*m_condition);
    m_attached = false;
    const ReturnCode_t code = m_reader.delete_readcondition(m_condition);
    if (code != ReturnCode_t::RETCODE_OK) {
      LOG4CPLUS_ERROR(m_logger, m_texts.deleteFailure << m_texts.deleteCodeLabel << code());
    }
    m_condition = nullptr;
  }

  eprosima::fastdds::dds::DataReader& m_reader;
  std::string m_uri;
  log4cplus::Logger m_logger;
  ReadWaitTexts m_texts;
  eprosima::fastdds::dds::ReadCondition* m_condition = nullptr;
  eprosima::fastdds::dds::WaitSet m_waitSet;
  bool m_attached = false;
};

}  // namespace orv::dax::ps::dds::detail
