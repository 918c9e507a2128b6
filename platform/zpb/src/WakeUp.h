// An eventfd that any thread may signal and a poll loop may wait on.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

class WakeUp {
 public:
  WakeUp() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  ~WakeUp() { ::close(m_fd); }
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  void signal() {
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the fd readable.
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  void reset() {
    uint64_t value;
    while (::read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
