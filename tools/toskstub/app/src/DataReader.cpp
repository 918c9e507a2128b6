/*
 * Turns a sample file into a map from time stamp to sample. ReadData opens the file, checks the
 * prototype, skips the header and hands each non-empty line to the type's ReadFromLine
 * specialisation. Because the map is ordered, the series comes out in ascending time order
 * whatever the order of the file. Adding a type needs a specialisation and an explicit
 * instantiation here.
 */
#include "DataReader.h"

#include <locale>
#include <sstream>
#include <stdexcept>

#include "pek/Helper.h"

namespace toskstub {
namespace {

// Extracts the line's numbers in order, in the classic locale.
template <std::size_t N>
bool Numbers(const std::string& line, double (&values)[N]) {
  // Reads exactly N doubles, e.g. "0.5 30 120" into {0.5, 30, 120}; a missing or malformed number
  // sets fail, and any trailing text is left unread.
  std::istringstream in(line);
  in.imbue(std::locale::classic());
  for (double& v : values) in >> v;
  return !in.fail();
}

[[noreturn]] void BadLine(unsigned lineNumber, const std::string& fileName) {
  throw std::runtime_error("DataReader::ReadData() : Incorrect data format on line " + std::to_string(lineNumber) +
                           " in " + fileName);
}

}  // namespace

// Opens the path that FindFile returns, while the error text keeps the name as it was given.
std::ifstream DataReader::OpenFile(const std::string& name) {
  std::ifstream file(pek::Helper::FindFile(name));
  if (!file.is_open()) throw std::runtime_error("Cannot open file: " + name);
  return file;
}

template <>
std::pair<double, std::shared_ptr<toskstubif::AltAz>> DataReader::ReadFromLine(
    const std::string& line, const std::shared_ptr<toskstubif::AltAz>& entity, unsigned lineNumber,
    const std::string& fileName) {
  double v[3];
  if (!Numbers(line, v)) BadLine(lineNumber, fileName);
  // Each sample gets its own clone, so the prototype is never changed.
  std::shared_ptr<toskstubif::AltAz> sample = entity->clone();
  sample->setAlt(v[1]);
  sample->setAz(v[2]);
  return {v[0], sample};
}

template <>
std::pair<double, std::shared_ptr<toskstubif::DomeTemperature>> DataReader::ReadFromLine(
    const std::string& line, const std::shared_ptr<toskstubif::DomeTemperature>& entity, unsigned lineNumber,
    const std::string& fileName) {
  double v[2];
  if (!Numbers(line, v)) BadLine(lineNumber, fileName);
  std::shared_ptr<toskstubif::DomeTemperature> sample = entity->clone();
  sample->setTemp(v[1]);
  return {v[0], sample};
}

template <class T>
std::map<double, std::shared_ptr<T>> DataReader::ReadData(const std::string& fileName,
                                                          const std::shared_ptr<T>& entity) {
  std::ifstream file = OpenFile(fileName);
  // Checked after opening, so a missing file is reported ahead of a null prototype.
  if (!entity) throw std::invalid_argument("DataReader::ReadData() : data_entity is nullptr");
  std::string line;
  if (!std::getline(file, line)) throw std::runtime_error("DataReader::ReadData() : Empty file");
  std::map<double, std::shared_ptr<T>> samples;
  unsigned lineNumber = 1;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    samples.insert(ReadFromLine<T>(line, entity, ++lineNumber, fileName));  // an equal stamp keeps the first
  }
  return samples;
}

template std::map<double, std::shared_ptr<toskstubif::AltAz>> DataReader::ReadData(
    const std::string&, const std::shared_ptr<toskstubif::AltAz>&);
template std::map<double, std::shared_ptr<toskstubif::DomeTemperature>> DataReader::ReadData(
    const std::string&, const std::shared_ptr<toskstubif::DomeTemperature>&);

}  // namespace toskstub
