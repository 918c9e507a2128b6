// The Fast DDS type support class of a DDS sample class; each plug-in's generated code
// specialises it for its topic types.
#pragma once

namespace orv::dax::ps::dds {

template <class DdsType>
struct DdsTypeSupportOf;

}  // namespace orv::dax::ps::dds
