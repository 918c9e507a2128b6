/*
 * Holds no state; both constructor and virtual destructor are defaulted.
 */
#include "wub/app/DataContext.h"

namespace wub::app {

DataContext::DataContext() = default;
DataContext::~DataContext() = default;

}  // namespace wub::app
