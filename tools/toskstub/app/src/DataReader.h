// Reads a sample file into a time-keyed series. The format: a header line (ignored, but
// required), then one sample per line: whitespace-separated classic-locale numbers, the
// time stamp in seconds first, then the type's values (AltAz: alt az; DomeTemperature:
// temp); anything after them is ignored. Empty lines are skipped and not counted. Of two
// samples with one time stamp the first is kept.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "toskstubif/AltAz.h"
#include "toskstubif/DomeTemperature.h"

namespace toskstub {

class DataReader {
 public:
  // The file found by pek::Helper::FindFile, opened; std::runtime_error "Cannot open file: "
  // + name otherwise.
  static std::ifstream OpenFile(const std::string& name);

  // One sample line into a clone of `entity`; std::runtime_error "DataReader::ReadData() :
  // Incorrect data format on line <n> in <file>" when a number is missing or malformed.
  template <class T>
  static std::pair<double, std::shared_ptr<T>> ReadFromLine(const std::string& line, const std::shared_ptr<T>& entity,
                                                            unsigned lineNumber, const std::string& fileName);

  // The whole file; the first invalid line ends the reading with its error. Raises
  // std::invalid_argument "DataReader::ReadData() : data_entity is nullptr" for a null
  // prototype and std::runtime_error "DataReader::ReadData() : Empty file" for a file
  // without even a header line.
  template <class T>
  static std::map<double, std::shared_ptr<T>> ReadData(const std::string& fileName, const std::shared_ptr<T>& entity);
};

template <>
std::pair<double, std::shared_ptr<toskstubif::AltAz>> DataReader::ReadFromLine(
    const std::string&, const std::shared_ptr<toskstubif::AltAz>&, unsigned, const std::string&);
template <>
std::pair<double, std::shared_ptr<toskstubif::DomeTemperature>> DataReader::ReadFromLine(
    const std::string&, const std::shared_ptr<toskstubif::DomeTemperature>&, unsigned, const std::string&);

extern template std::map<double, std::shared_ptr<toskstubif::AltAz>> DataReader::ReadData(
    const std::string&, const std::shared_ptr<toskstubif::AltAz>&);
extern template std::map<double, std::shared_ptr<toskstubif::DomeTemperature>> DataReader::ReadData(
    const std::string&, const std::shared_ptr<toskstubif::DomeTemperature>&);

}  // namespace toskstub
