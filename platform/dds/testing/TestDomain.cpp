#include "dax/dds/testing/TestDomain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orv::dax::dds::testing {

namespace {

constexpr int FIRST_ID = 100;
constexpr int LAST_ID = 232;

int claim() {
  // A child that inherited an id from its parent keeps it.
  if (const char* given = std::getenv("DAX_DDS_DOMAIN_ID"); given && *given) return std::atoi(given);
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  for (int id = FIRST_ID; id <= LAST_ID; ++id) {
    const std::string path = folder + "/brix-dds-domain-" + std::to_string(id) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::setenv("DAX_DDS_DOMAIN_ID", std::to_string(id).c_str(), 1);
      return id;  // the descriptor stays open: the lock lasts as long as the process
    }
    ::close(fd);
  }
  std::fprintf(stderr, "No free DDS domain id from %d to %d\n", FIRST_ID, LAST_ID);
  std::abort();
}

}  // namespace

int claimDomainId() {
  static const int id = claim();
  return id;
}

}  // namespace orv::dax::dds::testing
