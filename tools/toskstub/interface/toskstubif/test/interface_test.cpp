/*
 * Checks the DaxTypeTraits names that the factories look types up by (library toskstubif, type
 * toskstubif_<Type>). It also checks that assigning memory entities copies their field values.
 */
#include <gtest/gtest.h>

#include "toskstubif/memory/AltAzMemory.h"
#include "toskstubif/memory/DomeTemperatureMemory.h"
#include "toskstubif/toskstubif.h"

namespace {

using orv::dax::DaxTypeTraits;

TEST(StubTypeTraits, Table) {
  EXPECT_STREQ((DaxTypeTraits<toskstubif::AltAz, true>::libraryName), "toskstubif");
  EXPECT_STREQ((DaxTypeTraits<toskstubif::AltAz, true>::name), "toskstubif_AltAz");
  EXPECT_STREQ((DaxTypeTraits<toskstubif::DomeTemperature, true>::name), "toskstubif_DomeTemperature");
  EXPECT_EQ((DaxTypeTraits<toskstubif::AltAz, true>::libraryName),
            (DaxTypeTraits<toskstubif::DomeTemperature, true>::libraryName));
}

TEST(StubTypes, AssignmentCopiesFieldsOnly) {
  toskstubif::memory::AltAzMemory a, b;
  b.setAlt(45.5);
  b.setAz(-120.25);
  // Assigning through the toskstubif::AltAz base reference has to copy alt and az into a.
  toskstubif::AltAz& target = a;
  target = b;
  EXPECT_EQ(a.getAlt(), 45.5);
  EXPECT_EQ(a.getAz(), -120.25);
  toskstubif::memory::DomeTemperatureMemory t1, t2;
  t2.setTemp(12.5);
  t1 = t2;
  EXPECT_EQ(t1.getTemp(), 12.5);
}

}  // namespace
