/*
 * Registers every parameter the stub reads, each under a "cfg/" key with its type and default, in
 * a base configuration named "toskstub". Application reads them back under the same keys and
 * types: unsigned milliseconds for the timings, int for the domain, bool for the switches.
 */
#include "Config.h"

#include <string>

#include "pek/Logger.h"

namespace toskstub {

Config::Config() : wub::app::Config("toskstub") {
  PEK_TRACE(pek::GetLogger());
  AddParam<std::string>("cfg/modname", "toskstub");
  AddParam<std::string>("cfg/procname", "toskstub");
  AddParam<std::string>("cfg/log_level", "INFO");
  AddParam<std::string>("cfg/filename", "");
  AddParam<std::string>("cfg/log_properties", "toskstub/log.properties");
  AddParam<std::string>("cfg/path_to_dds_profile", "");
  AddParam<unsigned int>("cfg/publisher_latency_ms", 100);
  AddParam<unsigned int>("cfg/publisher_deadline_ms", 1000);
  AddParam<int>("cfg/dds_domain", 1);
  // Per data set, the keys are its name plus "_file", "_uri" and "_enabled", as StartDataSet
  // builds them.
  AddParam<std::string>("cfg/telescope_elevation_angle_file", "resource/telescope_elevation_angle.txt");
  AddParam<std::string>("cfg/telescope_elevation_angle_uri", "dds.ps:///PAXOR_QVS_CUR_OBS_ALTAZ");
  AddParam<bool>("cfg/telescope_elevation_angle_enabled", true);
  AddParam<std::string>("cfg/dome_temperature_file", "resource/dome_temperature.txt");
  AddParam<std::string>("cfg/dome_temperature_uri", "dds.ps:///PAXOR_QVS_CUR_OBS_DOME_TEMP");
  AddParam<bool>("cfg/dome_temperature_enabled", true);
}

Config::~Config() { PEK_TRACE(pek::GetLogger()); }

}  // namespace toskstub
