// Frame and URI helpers of the ZPB back-end.
//
// Frame 0 (8 bytes): topic id (int32, big-endian) then ZpbDax::ZPB_VERSION (int32,
// big-endian). Subscribers filter on the whole frame 0.
#pragma once

#include <cstdint>
#include <string>

#include <zmq.hpp>

#include "dax/Dax.h"

namespace orv {
namespace dax {
namespace util {

// 32-bit FNV-1a of the bytes of `name`: the same in every process and build.
int32_t topicNameHash(const std::string& name);

std::string createFrame0(int32_t topicId);
// Raise DaxException "Frame 0 too short: <n> bytes" for frames under 8 bytes.
int32_t getFrame0TopicId(const std::string& frame0);
int32_t getFrame0Version(const std::string& frame0);

// Receives one frame (blocking).
std::string readFrame(zmq::socket_t& socket);
// The same into `frame`, without a copy; whether more frames follow is frame.more().
void readFrame(zmq::socket_t& socket, zmq::message_t& frame);
// The same without waiting: false when no message waits.
bool tryReadFrame(zmq::socket_t& socket, zmq::message_t& frame);
// Whether another frame of the current message follows.
bool getSocketHasRcvMore(zmq::socket_t& socket);
// Raises DaxException "Missing frames in message" when no frame follows.
void requireMoreFrames(zmq::socket_t& socket);
// The same for the frame just received.
void requireMoreFrames(const zmq::message_t& frame);
// Drops the rest of the current message.
void discardFrames(zmq::socket_t& socket);
// The socket's routing identity.
std::string getSocketIdentity(zmq::socket_t& socket);

// Lower-case hexadecimal of the bytes.
std::string hexStr(const std::string& bytes);
std::string hexStr(const void* data, size_t size);
// Text naming a subscriber in logs: "topic:<id>/v<version>" of its frame 0 (hex when
// frame 0 is malformed).
std::string getSubscriberId(const std::string& frame0);

// Raises DaxException "Invalid ZPB URI <uri>: <reason>" unless the URI is
// zpb.ps://host:port/name (pubSub) or zpb.rr://host:port/name (not pubSub), with a port
// 1..65535 and a name after the '/'. The host "*" (all interfaces) is accepted only for a
// publisher (bind && pubSub), which binds the address; everyone else connects to it.
void checkZpbUri(const Uri& uri, bool bind, bool pubSub);

// "tcp://" + the URI's authority.
std::string tcpEndpoint(const Uri& uri);

}  // namespace util
}  // namespace dax
}  // namespace orv
