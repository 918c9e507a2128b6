// A DDS domain id that no other test process on this host uses at the same time, so that
// tests run in parallel never meet: the first free id from 100 to 232 (file locks in the
// temporary folder, held until the process ends). The first call claims the id and sets
// $DAX_DDS_DOMAIN_ID, which the back-end and child processes started afterwards read.
#pragma once

namespace orv::dax::dds::testing {

// The claimed id; the same on every call. Aborts the test run when all ids are taken.
int claimDomainId();

}  // namespace orv::dax::dds::testing
