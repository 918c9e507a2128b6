/*
 * Renders node ids as text of the form ns=<index>;<kind>=<identifier>, and converts OPC UA
 * DateTime values to Unix seconds. It also finds the newest source timestamp among a read
 * response's results. The pointer and UaCpp overloads check for null or empty first and then
 * delegate to the reference versions.
 */
#include <dax/util/OpcUaUtil.h>

#include <cstdio>

namespace orv::dax::util {

std::string nodeIdToString(const UA_NodeId& node) {
  std::string text = "ns=" + std::to_string(node.namespaceIndex) + ";";
  // An identifier type outside the four handled cases leaves the switch and gets the "?" suffix at
  // the end.
  switch (node.identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
      return text + "i=" + std::to_string(node.identifier.numeric);
    case UA_NODEIDTYPE_STRING:
      // The string is built from its stored length rather than a terminator, so embedded zero
      // bytes are kept and no NUL is required.
      return text + "s=" +
             std::string(reinterpret_cast<const char*>(node.identifier.string.data), node.identifier.string.length);
    case UA_NODEIDTYPE_GUID: {
      const UA_Guid& g = node.identifier.guid;
      // The formatted GUID is 36 characters (8-4-4-4-12), so with the terminator it fits in 40
      // bytes.
      char buf[40];
      std::snprintf(buf, sizeof(buf), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                    g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
      return text + "g=" + buf;
    }
    case UA_NODEIDTYPE_BYTESTRING: {
      static const char* digits = "0123456789abcdef";
      text += "b=";
      // Each byte becomes two lowercase hex digits, high nibble first; the bytes 0x0A 0xFF give
      // "0aff".
      for (size_t i = 0; i < node.identifier.byteString.length; ++i) {
        text.push_back(digits[node.identifier.byteString.data[i] >> 4]);
        text.push_back(digits[node.identifier.byteString.data[i] & 15]);
      }
      return text;
    }
  }
  return text + "?";
}

std::string nodeIdToString(const UA_NodeId* node) { return node ? nodeIdToString(*node) : std::string("(null)"); }

double unixTimestamp(UA_DateTime dateTime, UA_UInt16 picoseconds) {
  // Subtracting the library's Unix-epoch constant and dividing by 1e7 turns 100 ns ticks into
  // seconds. The picosecond field is scaled by 1e-11, so a value of 50000 adds 0.5 microseconds.
  return static_cast<double>(dateTime - UA_DATETIME_UNIX_EPOCH) / 1e7 + picoseconds * 1e-11;
}

double maxDataTimestamp(const UA_ReadResponse& response) {
  // Starting at 0.0 means that a response with no results, or none carrying a source timestamp,
  // yields 0.0. Timestamps before 1970 come out negative and are never chosen.
  double newest = 0.0;
  for (size_t i = 0; i < response.resultsSize; ++i) {
    const UA_DataValue& v = response.results[i];
    // Only source timestamps count; server timestamps are ignored.
    if (!v.hasSourceTimestamp) continue;
    const double t = unixTimestamp(v.sourceTimestamp, v.hasSourcePicoseconds ? v.sourcePicoseconds : 0);
    if (t > newest) newest = t;
  }
  return newest;
}

double maxDataTimestamp(const UaCpp<UA_ReadResponse>& response) {
  // An empty holder gives 0.0, the same result as a response without timestamps.
  return response ? maxDataTimestamp(*response) : 0.0;
}

}  // namespace orv::dax::util
