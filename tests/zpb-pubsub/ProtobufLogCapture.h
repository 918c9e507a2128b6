// Collects every line the protobuf library writes while it lives (one at a time per process).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

namespace zpbtest {

// Installs record as the protobuf log handler for this object's lifetime and puts back the handler
// it replaced on destruction. The lines sit in a static vector that every instance shares, so each
// construction clears whatever an earlier capture took.
class ProtobufLogCapture {
 public:
  ProtobufLogCapture() {
    std::lock_guard<std::mutex> lock(mutex());
    // The vector is cleared under the lock before the handler is installed, so lines() holds only
    // what was logged after this object was made.
    taken().clear();
    m_previous = google::protobuf::SetLogHandler(&ProtobufLogCapture::record);
  }
  ~ProtobufLogCapture() { google::protobuf::SetLogHandler(m_previous); }
  ProtobufLogCapture(const ProtobufLogCapture&) = delete;
  ProtobufLogCapture& operator=(const ProtobufLogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex());
    // Returns a copy made under the lock, so the caller can use it while record goes on appending.
    return taken();
  }

 private:
  static void record(google::protobuf::LogLevel, const char* file, int line, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex());
    taken().push_back(std::string(file) + ":" + std::to_string(line) + " " + message);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& taken() {
    static std::vector<std::string> l;
    return l;
  }
  google::protobuf::LogHandler* m_previous;
};

}  // namespace zpbtest
