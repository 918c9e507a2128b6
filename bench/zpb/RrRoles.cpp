/*
 * Raw DEALER/ROUTER ends of the request/reply benchmark. The client closure sends a topic frame, a
 * ZpbHeader carrying a call id and the SaCmds type hash, and an SaCmds_Request for
 * RPC_SetPower(true). It then waits up to 5 s for the reply and checks the echoed id, the
 * COMPLETED code and the return value. The server child answers each well-formed RPC_SetPower
 * request with the value it carried, and stops at any input on stdin.
 */
#include "RrRoles.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <zmq.hpp>

#include "BenchSupport.h"
#include "Brixlcsif.pb.h"
#include "dax/ZpbDax.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace zpbbench {
namespace {

namespace pb = generated::zpb::brixlcsif;
using orv::dax::zpb::rr::ZpbHeader;

const char* const kServicePath = "/SaCmds";
// Type hash of the SaCmds service on the wire.
constexpr uint32_t kSaCmdsTypeHash = 0x97b44a18u;

std::string frame0() { return orv::dax::util::createFrame0(orv::dax::util::topicNameHash(kServicePath)); }

}  // namespace

std::string serviceUri(int port) { return "zpb.rr://127.0.0.1:" + std::to_string(port) + kServicePath; }

CallFn makeRawClient(int port) {
  struct State {
    zmq::context_t context{1};
    zmq::socket_t socket{context, zmq::socket_type::dealer};
    std::string frame0 = zpbbench::frame0();
    // Ids count up from 0. They cross the wire as uint32 and are cast back before the reply check.
    int32_t nextId = 0;
  };
  auto state = std::make_shared<State>();
  state->socket.set(zmq::sockopt::linger, 0);
  state->socket.connect("tcp://127.0.0.1:" + std::to_string(port));
  return [state]() {
    const int32_t id = state->nextId++;
    ZpbHeader header;
    header.set_sample_sequence_number(static_cast<uint32_t>(id));
    header.set_type_hash(kSaCmdsTypeHash);
    pb::SaCmds_Request request;
    // Calling mutable_header makes the empty header field present in the serialized request.
    request.mutable_header();
    request.mutable_data()->mutable_rpc_setpower()->set_value(true);
    const std::string headerBytes = header.SerializeAsString();
    const std::string requestBytes = request.SerializeAsString();
    state->socket.send(zmq::buffer(state->frame0), zmq::send_flags::sndmore);
    state->socket.send(zmq::buffer(headerBytes), zmq::send_flags::sndmore);
    state->socket.send(zmq::buffer(requestBytes), zmq::send_flags::none);

    zmq::pollitem_t item{static_cast<void*>(state->socket), 0, ZMQ_POLLIN, 0};
    // The throw reaches the caller; latency() counts it as one failure.
    if (zmq::poll(&item, 1, std::chrono::milliseconds(5000)) <= 0) throw std::runtime_error("no reply");
    // The ROUTER's identity frame goes to the DEALER's routing and never arrives here, so at most
    // three frames are read: topic, header, reply.
    zmq::message_t frames[3];
    for (auto& frame : frames) {
      (void)state->socket.recv(frame);
      if (!frame.more()) break;
    }
    ZpbHeader replyHeader;
    pb::SaCmds_Reply reply;
    if (!replyHeader.ParseFromArray(frames[1].data(), static_cast<int>(frames[1].size())) ||
        static_cast<int32_t>(replyHeader.sample_sequence_number()) != id ||
        !reply.ParseFromArray(frames[2].data(), static_cast<int>(frames[2].size())) ||
        reply.header().code() != orv::dax::zpb::rr::COMPLETED || !reply.data().rpc_setpower().retval()) {
      throw std::runtime_error("bad reply");
    }
  };
}

// The server binds and the client connects. Both the socket and stdin are polled with no timeout.
int runRawServerPeer(int port) {
  zmq::context_t context(1);
  zmq::socket_t socket(context, zmq::socket_type::router);
  socket.set(zmq::sockopt::linger, 0);
  socket.bind("tcp://127.0.0.1:" + std::to_string(port));
  std::cout << "ready" << std::endl;
  zmq::pollitem_t items[2] = {{static_cast<void*>(socket), 0, ZMQ_POLLIN, 0}, {nullptr, STDIN_FILENO, ZMQ_POLLIN, 0}};
  bool power = false;
  for (;;) {
    zmq::poll(items, 2, std::chrono::milliseconds(-1));
    // Any readable stdin, whether a command or end of input, ends the loop without reading it.
    if (items[1].revents & ZMQ_POLLIN) return 0;  // a command or end of input: stop
    if (!(items[0].revents & ZMQ_POLLIN)) continue;
    zmq::message_t frames[4];
    size_t n = 0;
    for (; n < 4; ++n) {
      (void)socket.recv(frames[n]);
      if (!frames[n].more()) break;
    }
    // The ROUTER puts the sender's identity in front, so a valid request is four frames and leaves
    // n at 3. With five or more frames, n reaches 4 and the rest is drained into frames[3].
    if (n != 3) {
      while (frames[n < 4 ? n : 3].more()) (void)socket.recv(frames[3]);
      continue;
    }
    ZpbHeader header;
    pb::SaCmds_Request request;
    if (!header.ParseFromArray(frames[2].data(), static_cast<int>(frames[2].size())) ||
        !request.ParseFromArray(frames[3].data(), static_cast<int>(frames[3].size())) ||
        request.data().request_case() != pb::SaCmds_Call::kRPCSetPower) {
      // A request that fails to parse, or holds another call, gets no reply, so that client times
      // out after 5 s.
      continue;
    }
    power = request.data().rpc_setpower().value();
    pb::SaCmds_Reply reply;
    reply.mutable_header()->set_code(orv::dax::zpb::rr::COMPLETED);
    // The requested value is echoed as retval, and the reply header carries only the request's
    // sequence number.
    reply.mutable_data()->mutable_rpc_setpower()->set_retval(power);
    ZpbHeader replyHeader;
    replyHeader.set_sample_sequence_number(header.sample_sequence_number());
    const std::string replyHeaderBytes = replyHeader.SerializeAsString();
    const std::string replyBytes = reply.SerializeAsString();
    const std::string replyFrame0 = frame0();
    // The identity frame goes first, so the ROUTER routes the reply back to the requesting DEALER.
    socket.send(frames[0], zmq::send_flags::sndmore);
    socket.send(zmq::buffer(replyFrame0), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(replyHeaderBytes), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(replyBytes), zmq::send_flags::none);
  }
}

}  // namespace zpbbench
