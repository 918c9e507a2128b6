/*
 * Checks how DataReader::ReadData turns a sample file into stamped clones of a prototype entity,
 * and which texts it raises on bad input. Each FileFormat case writes its content to a temporary
 * SampleFile, reads it as AltAz through altAz, and compares either the formatted samples or the
 * raised text, with {file} replaced by that file's path. Separate tests cover the two dome
 * temperature columns and which of a missing file and a null prototype is reported first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataReader.h"
#include "toskstubif/memory/AltAzMemory.h"
#include "toskstubif/memory/DomeTemperatureMemory.h"
#include "brix/testing/Raised.h"

namespace {

using brix::testing::raised;

using toskstub::DataReader;
using toskstubif::AltAz;
using toskstubif::DomeTemperature;

// Writes its content to a new temporary file on construction and removes the file on destruction.
// The process id and a running count keep the names of concurrent test processes and successive
// files apart.
class SampleFile {
 public:
  explicit SampleFile(const std::string& content)
      : m_path(::testing::TempDir() + "toskstub_reader_" + std::to_string(getpid()) + "_" +
               std::to_string(++s_count) + ".txt") {
    // Binary mode writes "\r\n" unchanged, which the carriage return cases rely on.
    std::ofstream(m_path, std::ios::binary) << content;
  }
  ~SampleFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  static inline int s_count = 0;
  std::string m_path;
};

// What a file reads as: each sample as "time:alt:az", or the error text ({file} = its path).
std::vector<std::string> altAz(const std::string& path) {
  std::vector<std::string> out;
  // The result iterates as (stamp, sample) pairs in stamp order, so the "out of order" input comes
  // back sorted.
  for (const auto& [time, sample] : DataReader::ReadData<AltAz>(path, std::make_shared<toskstubif::memory::AltAzMemory>())) {
    std::ostringstream text;
    // Default stream precision prints 1.0 as "1" and 1e3 as "1000", which is the form the expected
    // strings use.
    text << time << ":" << sample->getAlt() << ":" << sample->getAz();
    out.push_back(text.str());
  }
  return out;
}

struct Case {
  const char* what;
  std::string content;
  std::vector<std::string> samples;
  std::string error;  // "{file}" stands for the file's path
};

TEST(DataReader, FileFormat) {
  const std::string badLine2 = "DataReader::ReadData() : Incorrect data format on line 2 in {file}";
  // A line of blanks or a lone carriage return is not empty, so it fails as a bad line. The
  // header's content is never parsed, and a lone line feed reads as an empty header rather than an
  // empty file.
  const std::vector<Case> cases = {
      {"three samples", "time alt az\n0 45.0 180.0\n0.5 45.1 180.2\n1.0 45.2 180.4\n",
       {"0:45:180", "0.5:45.1:180.2", "1:45.2:180.4"}, ""},
      {"header only", "time alt az", {}, ""},
      {"header only, line feed", "time alt az\n", {}, ""},
      {"empty header", "\n", {}, ""},
      {"zero bytes", "", {}, "DataReader::ReadData() : Empty file"},
      {"empty lines are skipped and not counted", "h\n\n\n0 1 2\n\nword\n", {},
       "DataReader::ReadData() : Incorrect data format on line 3 in {file}"},
      {"a word", "h\n\nword\n", {}, badLine2},
      {"first equal stamp wins", "h\n1.5 1 2\n1.5 3 4\n", {"1.5:1:2"}, ""},
      {"value missing", "h\n0 1\n", {}, badLine2},
      {"rest ignored", "h\n0 1 2 3\n10 45 180 word\n", {"0:1:2", "10:45:180"}, ""},
      {"commas", "h\n0,1,2\n", {}, badLine2},
      {"number forms", "h\n   12 -0.5 1e3\n+2.5E-1 1 2\n", {"0.25:1:2", "12:-0.5:1000"}, ""},
      {"nan", "h\nnan 1 2\n", {}, badLine2},
      {"blanks only", "h\n   \n", {}, badLine2},
      {"carriage returns", "h\r\n0 1 2\r\n0.5 3 4\r\n", {"0:1:2", "0.5:3:4"}, ""},
      {"carriage return line", "h\r\n\r\n0 1 2\r\n", {}, badLine2},
      {"out of order", "h\n1 1 1\n-2 2 2\n", {"-2:2:2", "1:1:1"}, ""},
      {"first bad line ends it", "h\n0 1 2\nx\n1 2 3\n", {}, "DataReader::ReadData() : Incorrect data format on line 3 in {file}"},
  };
  // Each case gets its own file, so {file} differs per case and can only be substituted once the
  // file exists.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleFile file(c.content);
    if (c.error.empty()) {
      EXPECT_EQ(altAz(file.path()), c.samples);
    } else {
      std::string expected = c.error;
      const auto at = expected.find("{file}");
      // 6 is the length of "{file}".
      if (at != std::string::npos) expected.replace(at, 6, file.path());
      EXPECT_EQ(raised([&] { altAz(file.path()); }), expected);
    }
  }
}

// Two columns are enough for DomeTemperature, and each sample is a separate clone. The prototype
// keeps its default temperature of 0, and the two samples are distinct objects.
TEST(DataReader, DomeTemperatureColumns) {
  SampleFile good("time temp\n0 11.5\n1 12\n");
  auto prototype = std::make_shared<toskstubif::memory::DomeTemperatureMemory>();
  const auto samples = DataReader::ReadData<DomeTemperature>(good.path(), prototype);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples.at(1.0)->getTemp(), 12.0);
  EXPECT_EQ(prototype->getTemp(), 0.0);  // samples are clones
  EXPECT_NE(samples.at(0.0).get(), samples.at(1.0).get());
  SampleFile bad("time temp\n0\n");
  EXPECT_EQ(raised([&] { DataReader::ReadData<DomeTemperature>(bad.path(), prototype); }),
            "DataReader::ReadData() : Incorrect data format on line 2 in " + bad.path());
}

// A missing file is reported even though the prototype is null, so the file is opened before the
// entity is checked. The null check raises std::invalid_argument.
TEST(DataReader, MissingFileComesBeforeMissingEntity) {
  EXPECT_EQ(raised([] { DataReader::ReadData<AltAz>("no/such/samples.txt", nullptr); }),
            "Cannot open file: no/such/samples.txt");
  SampleFile file("h\n");
  try {
    DataReader::ReadData<AltAz>(file.path(), nullptr);
    FAIL() << "nothing raised";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "DataReader::ReadData() : data_entity is nullptr");
  }
}

}  // namespace
