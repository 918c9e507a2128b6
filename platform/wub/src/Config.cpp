/*
 * Keeps the application's name; construction and destruction each pass through PEK_TRACE.
 */
#include "wub/app/Config.h"

#include "pek/Logger.h"

namespace wub::app {

Config::Config(const std::string& name) : m_name(name) { PEK_TRACE(pek::GetLogger()); }

Config::~Config() { PEK_TRACE(pek::GetLogger()); }

}  // namespace wub::app
