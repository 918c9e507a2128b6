/*
 * Waits for SIGINT or SIGTERM. The handler writes a line to standard output and posts a semaphore,
 * and WaitForTerminationSignal blocks on that semaphore. InstallTerminationHandler has to run
 * first, because it initialises the semaphore, once per process, before it installs the handler.
 * Each caught signal posts once, and each wait consumes one post.
 */
#include "TerminationSignal.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace toskstub {
namespace {

// Shared by the handler, which posts, and the waiter; it is process-private.
sem_t g_caught;

}  // namespace

// Only async-signal-safe calls: the number is formatted by hand.
void signal_catcher(int signalNumber) {
  // Restored at the end so that the interrupted code sees its own errno.
  const int savedErrno = errno;
  char text[64] = "Termination signal caught (";
  std::size_t length = sizeof("Termination signal caught (") - 1;
  char digits[12];
  std::size_t count = 0;
  // A negative number prints as 0; the digits are collected in reverse, so 15 is stored as '5',
  // '1' and written as "15".
  unsigned value = signalNumber < 0 ? 0u : static_cast<unsigned>(signalNumber);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < sizeof digits);
  while (count > 0) text[length++] = digits[--count];
  text[length++] = ')';
  text[length++] = '\n';
  // A partial write continues from where it stopped and EINTR retries; any other failure gives up
  // on the message, but the post still happens.
  for (std::size_t written = 0; written < length;) {
    const ssize_t n = write(STDOUT_FILENO, text + written, length - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  sem_post(&g_caught);
  errno = savedErrno;
}

void InstallTerminationHandler() {
  // The static initialiser runs sem_init only once, even if this is called again.
  static const bool ready = [] {
    if (sem_init(&g_caught, 0, 0) != 0) throw std::system_error(errno, std::generic_category(), "sem_init");
    return true;
  }();
  (void)ready;
  struct sigaction action {};
  action.sa_handler = signal_catcher;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so a signal can interrupt sem_wait with EINTR, which the waiting loop retries.
  action.sa_flags = 0;
  for (int signalNumber : {SIGINT, SIGTERM}) {
    if (sigaction(signalNumber, &action, nullptr) != 0) {
      throw std::system_error(errno, std::generic_category(), "sigaction");
    }
  }
}

void WaitForTerminationSignal() {
  while (sem_wait(&g_caught) != 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "sem_wait");
  }
}

}  // namespace toskstub
