// A scripted server on a raw ROUTER socket: the test reads each request and writes any reply.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "Brixlcsif.pb.h"
#include "dax/ZpbDax.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace rrtest {

struct RawRequest {
  std::string peer;
  std::vector<std::string> frames;  // after the peer's identity
  orv::dax::zpb::rr::ZpbHeader header;
  bool isHeartbeat() const { return frames.size() == 2 && frames[1].empty(); }
};

class FakeServer {
 public:
  explicit FakeServer(int port) : m_socket(m_context, zmq::socket_type::router) {
    m_socket.set(zmq::sockopt::linger, 0);
    m_socket.bind("tcp://127.0.0.1:" + std::to_string(port));
  }

  // The next message, or an exception after the time limit.
  RawRequest receiveAny(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    zmq::pollitem_t item{static_cast<void*>(m_socket), 0, ZMQ_POLLIN, 0};
    if (zmq::poll(&item, 1, limit) == 0) throw std::runtime_error("no request arrived");
    RawRequest request;
    zmq::message_t part;
    (void)m_socket.recv(part);
    request.peer = part.to_string();
    while (part.more()) {
      (void)m_socket.recv(part);
      request.frames.push_back(part.to_string());
    }
    if (request.frames.size() >= 2) request.header.ParseFromString(request.frames[1]);
    return request;
  }

  // The next request, skipping heartbeats.
  RawRequest receive(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("no request arrived");
      RawRequest r = receiveAny(left);
      if (!r.isHeartbeat()) return r;
    }
  }

  // Whether a non-heartbeat message arrives within the time.
  bool quietFor(std::chrono::milliseconds time) {
    try {
      receive(time);
      return false;
    } catch (const std::runtime_error&) {
      return true;
    }
  }

  void send(const std::string& peer, const std::vector<std::string>& frames) {
    m_socket.send(zmq::buffer(peer), zmq::send_flags::sndmore);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      m_socket.send(zmq::buffer(frames[i]), i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
  }

  static std::string frame0() { return orv::dax::util::createFrame0(1234); }
  static std::string sequenceHeader(uint32_t id) {
    orv::dax::zpb::rr::ZpbHeader h;
    h.set_sample_sequence_number(id);
    return h.SerializeAsString();
  }

  // A well-formed reply to `request` with the given payload.
  void reply(const RawRequest& request, const std::string& payload) {
    send(request.peer, {frame0(), sequenceHeader(request.header.sample_sequence_number()), payload});
  }

 private:
  zmq::context_t m_context;
  zmq::socket_t m_socket;
};

}  // namespace rrtest
