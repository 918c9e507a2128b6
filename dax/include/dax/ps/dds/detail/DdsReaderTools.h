// Reader helpers of the DDS subscribers: a loan that goes back on every way out, and the read
// condition with its wait set that the waiting reads and poll sleep on.
#pragma once

#include <memory>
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
#include "dax/ps/dds/detail/DdsTime.h"

namespace orv::dax::ps::dds::detail {

using eprosima::fastrtps::types::ReturnCode_t;

// Loaned samples of one take or read; the loan goes back when the batch goes out of scope.
// A failed return is logged as "errMsg:" + failureText + " code:" + code, never raised.
template <class DdsType>
class LoanedBatch {
 public:
  LoanedBatch(eprosima::fastdds::dds::DataReader& reader, log4cplus::Logger logger, const char* failureText)
      : m_reader(reader), m_logger(std::move(logger)), m_failureText(failureText) {}
  ~LoanedBatch() { giveBack(); }
  LoanedBatch(const LoanedBatch&) = delete;
  LoanedBatch& operator=(const LoanedBatch&) = delete;

  ReturnCode_t take(int32_t maxSamples) {
    return keep(m_reader.take(m_data, m_infos, maxSamples, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                              eprosima::fastdds::dds::ANY_VIEW_STATE, eprosima::fastdds::dds::ANY_INSTANCE_STATE));
  }

  ReturnCode_t read(int32_t maxSamples, eprosima::fastdds::dds::InstanceStateMask instances) {
    return keep(m_reader.read(m_data, m_infos, maxSamples, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                              eprosima::fastdds::dds::ANY_VIEW_STATE, instances));
  }

  ReturnCode_t takeInstance(int32_t maxSamples, const eprosima::fastrtps::rtps::InstanceHandle_t& handle) {
    return keep(m_reader.take_instance(m_data, m_infos, maxSamples, handle, eprosima::fastdds::dds::ANY_SAMPLE_STATE,
                                       eprosima::fastdds::dds::ANY_VIEW_STATE,
                                       eprosima::fastdds::dds::ANY_INSTANCE_STATE));
  }

  int32_t size() const { return static_cast<int32_t>(m_data.length()); }
  DdsType& sample(int32_t i) { return m_data[i]; }
  const eprosima::fastdds::dds::SampleInfo& info(int32_t i) const { return m_infos[i]; }

  void giveBack() {
    if (!m_loaned) return;
    m_loaned = false;
    const ReturnCode_t code = m_reader.return_loan(m_data, m_infos);
    if (code != ReturnCode_t::RETCODE_OK) LOG4CPLUS_ERROR(m_logger, "errMsg:" << m_failureText << " code:" << code());
  }

 private:
  ReturnCode_t keep(ReturnCode_t code) {
    m_loaned = code == ReturnCode_t::RETCODE_OK;
    return code;
  }

  eprosima::fastdds::dds::DataReader& m_reader;
  log4cplus::Logger m_logger;
  const char* m_failureText;
  eprosima::fastdds::dds::LoanableSequence<DdsType> m_data;
  eprosima::fastdds::dds::SampleInfoSeq m_infos;
  bool m_loaned = false;
};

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
