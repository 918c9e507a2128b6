// The ZPB and OPC UA templates in one translation unit, as the Python module has them.
#include <gtest/gtest.h>

#include "brixlcsif/opcua/SaCmdsClient.h"
#include "brixlcsif/opcua/SaMeasurements_medium.h"
#include "brixlcsif/zpb/SaMeasurements_mediumImpl.h"
#include "dax/ps/OpcUaMrvSubscriber.h"
#include "dax/ps/OpcUaPublisher.h"
#include "dax/ps/OpcUaSubscriber.h"
#include "dax/ps/ZpbMrvSubscriber.h"
#include "dax/ps/ZpbPublisher.h"
#include "dax/ps/ZpbSubscriber.h"
#include "dax/rr/zpb/ClientAsyncImpl.h"

namespace {

using Medium = brixlcsif::SaMeasurements_medium;
using OpcUaMedium = generated::opcua::brixlcsif::SaMeasurements_medium;
using ZpbMedium = brixlcsif::zpb::SaMeasurements_mediumImpl;

// Compiles the ZPB and OPC UA binding headers in one unit and checks that they keep apart. Each
// binding's obtainImpl returns the very object for its own sample type, and the OPC UA one throws
// IllegalStateException for a ZPB sample. Each createDataEntityInternal makes an entity.
TEST(BindingHeaders, EachBindingAcceptsOnlyItsOwnSamples) {
  auto logger = log4cplus::Logger::getInstance("test");
  OpcUaMedium opcua;
  ZpbMedium zpb;
  const OpcUaMedium* seenOpcUa = &orv::dax::ps::opcua::obtainImpl<Medium, OpcUaMedium>(opcua, logger);
  const ZpbMedium* seenZpb = &orv::dax::ps::obtainImpl<Medium, ZpbMedium>(zpb, logger);
  EXPECT_EQ(seenOpcUa, &opcua);
  EXPECT_EQ(seenZpb, &zpb);
  EXPECT_THROW((orv::dax::ps::opcua::obtainImpl<Medium, OpcUaMedium>(zpb, logger)), orv::dax::IllegalStateException);
  EXPECT_NE((orv::dax::ps::opcua::createDataEntityInternal<Medium, OpcUaMedium>(logger)), nullptr);
  EXPECT_NE((orv::dax::ps::createDataEntityInternal<Medium, ZpbMedium>()), nullptr);
}

}  // namespace
