// A raw DEALER that sends hand-made requests to a ZPB server and reads its replies.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace rrtest {

// Holds a DEALER socket connected to localhost. send() writes a list of frames as one multipart
// message; receive() reads a whole reply.
class RawClient {
 public:
  explicit RawClient(int port) : m_socket(m_context, zmq::socket_type::dealer) {
    // A linger of 0 makes closing the socket discard unsent messages instead of blocking.
    m_socket.set(zmq::sockopt::linger, 0);
    m_socket.connect("tcp://127.0.0.1:" + std::to_string(port));
  }

  static std::string frame0(const std::string& service) {
    // The first frame carries the hash of the service name exactly as given, for example
    // "/SaCmds".
    return orv::dax::util::createFrame0(orv::dax::util::topicNameHash(service));
  }

  static std::string header(uint32_t id, bool withHash, uint32_t hash) {
    orv::dax::zpb::rr::ZpbHeader h;
    h.set_sample_sequence_number(id);
    // With `withHash` false the type hash stays unset, so requests without one can be built.
    if (withHash) h.set_type_hash(hash);
    return h.SerializeAsString();
  }

  void send(const std::vector<std::string>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Every frame but the last carries sndmore, so the frames leave as one message. An empty
      // list sends nothing.
      m_socket.send(zmq::buffer(frames[i]), i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
  }

  // The frames of the next reply, or an exception after the time limit.
  std::vector<std::string> receive(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    zmq::pollitem_t item{static_cast<void*>(m_socket), 0, ZMQ_POLLIN, 0};
    // A DEALER receives no identity frame, so the returned frames start with the server's first
    // frame.
    if (zmq::poll(&item, 1, limit) == 0) throw std::runtime_error("no reply arrived");
    std::vector<std::string> frames;
    zmq::message_t part;
    do {
      (void)m_socket.recv(part);
      frames.push_back(part.to_string());
    } while (part.more());
    return frames;
  }

 private:
  zmq::context_t m_context;
  zmq::socket_t m_socket;
};

}  // namespace rrtest
