/*
 * Carries chunks over one TCP socket. connect resolves the host and connects with Nagle disabled;
 * startReading then loops readHeader and readBody, checking each header before reading the rest of
 * the chunk into one buffer and passing it to the chunk handler. Outgoing chunks queue in a deque
 * with one asynchronous write in flight. fail closes the socket and reports the error once, while
 * close and closeAfterWrites set m_failed and drop the handlers so nothing more is reported. Each
 * asynchronous handler captures a shared pointer to keep the connection alive until it runs.
 */
#include "transport/TcpConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace orv::dax::opcua::transport {

namespace asio = boost::asio;
using asio::ip::tcp;

TcpConnection::TcpConnection(asio::io_context& io, std::uint32_t maxChunkSize)
    : m_resolver(io), m_socket(io), m_maxChunkSize(maxChunkSize) {}

void TcpConnection::connect(const std::string& host, const std::string& port,
                            std::function<void(UA_StatusCode, std::string)> done) {
  auto self = shared_from_this();
  m_resolver.async_resolve(host, port, [this, self, done](const boost::system::error_code& ec,
                                                         tcp::resolver::results_type results) {
    if (ec) {
      done(UA_STATUSCODE_BADCONNECTIONREJECTED, "cannot resolve host: " + ec.message());
      return;
    }
    asio::async_connect(m_socket, results, [this, self, done](const boost::system::error_code& ec2, const tcp::endpoint&) {
      if (ec2) {
        done(UA_STATUSCODE_BADCONNECTIONREJECTED, "cannot connect: " + ec2.message());
        return;
      }
      boost::system::error_code ignored;
      // Failing to set no-delay only affects latency, so its error is ignored.
      m_socket.set_option(tcp::no_delay(true), ignored);
      done(UA_STATUSCODE_GOOD, {});
    });
  });
}

// The handlers must be in place before the first read, since any read may call them.
void TcpConnection::startReading(ChunkHandler onChunk, ErrorHandler onError) {
  m_onChunk = std::move(onChunk);
  m_onError = std::move(onError);
  readHeader();
}

void TcpConnection::readHeader() {
  auto self = shared_from_this();
  asio::async_read(m_socket, asio::buffer(m_header), [this, self](const boost::system::error_code& ec, std::size_t) {
    if (ec) {
      fail(UA_STATUSCODE_BADCONNECTIONCLOSED, "connection lost: " + ec.message());
      return;
    }
    // m_current is kept for readBody, which sizes the buffer from it.
    m_current = channel::parseHeader(m_header);
    if (m_current.type == channel::MessageType::Unknown) {
      fail(UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "unknown message type from server");
      return;
    }
    // The size counts the header, so anything smaller than the header or larger than the
    // negotiated buffer is rejected before any allocation.
    if (m_current.size < channel::kHeaderSize || m_current.size > m_maxChunkSize) {
      fail(UA_STATUSCODE_BADTCPMESSAGETOOLARGE, "chunk size outside the negotiated buffer");
      return;
    }
    readBody();
  });
}

void TcpConnection::readBody() {
  // The chunk buffer starts with the header bytes already read, and the body is read after them,
  // so the handler sees the whole chunk.
  m_chunk.assign(m_header, m_header + channel::kHeaderSize);
  m_chunk.resize(m_current.size);
  auto self = shared_from_this();
  // Reads size minus header bytes. For example, a chunk of 100 bytes reads 100 - kHeaderSize more.
  asio::async_read(m_socket, asio::buffer(m_chunk.data() + channel::kHeaderSize, m_current.size - channel::kHeaderSize),
                   [this, self](const boost::system::error_code& ec, std::size_t) {
                     if (ec) {
                       fail(UA_STATUSCODE_BADCONNECTIONCLOSED, "connection lost: " + ec.message());
                       return;
                     }
                     // A failure or close during the read means the result is not delivered.
                     if (m_failed) return;
                     m_onChunk(m_current, m_chunk);
                     // The chunk handler may close or fail the connection, so both are checked
                     // before the next read.
                     if (!m_failed && m_socket.is_open()) readHeader();
                   });
}

void TcpConnection::send(Bytes chunk) {
  // After a failure or close, chunks are dropped without error.
  if (m_failed) return;
  m_writes.push_back(std::move(chunk));
  // Starts writing only if the queue was empty. Otherwise the write in flight continues with the
  // queue when it completes.
  if (m_writes.size() == 1) writeNext();
}

void TcpConnection::writeNext() {
  auto self = shared_from_this();
  asio::async_write(m_socket, asio::buffer(m_writes.front()), [this, self](const boost::system::error_code& ec, std::size_t) {
    if (ec) {
      fail(UA_STATUSCODE_BADCONNECTIONCLOSED, "connection lost: " + ec.message());
      return;
    }
    // The chunk stays at the front until its write completes, because the buffer passed to
    // async_write points into it.
    m_writes.pop_front();
    if (!m_writes.empty()) {
      writeNext();
    } else if (m_closing) {
      close();
    }
  });
}

void TcpConnection::fail(UA_StatusCode status, const std::string& why) {
  // Only the first failure is reported; later errors, including the aborted operations caused by
  // closing the socket, return here.
  if (m_failed) return;
  m_failed = true;
  boost::system::error_code ignored;
  m_socket.close(ignored);  // queued buffers stay alive until their handlers ran
  if (m_onError) {
    // Moved out and cleared before the call, so the handler runs once even if it re-enters the
    // connection.
    auto handler = std::move(m_onError);
    m_onError = nullptr;
    handler(status, why);
  }
}

void TcpConnection::close() {
  // Read and write handlers that complete with the aborted error then reach fail and return
  // without reporting.
  m_failed = true;  // a deliberate close reports nothing
  m_onError = nullptr;
  m_onChunk = nullptr;
  boost::system::error_code ignored;
  // Cancels a resolve still pending from connect.
  m_resolver.cancel();
  m_socket.shutdown(tcp::socket::shutdown_both, ignored);
  m_socket.close(ignored);
}

void TcpConnection::closeAfterWrites() {
  m_onError = nullptr;
  m_onChunk = nullptr;
  m_closing = true;
  // Closes now when nothing is queued. Otherwise writeNext closes after the last write.
  if (m_writes.empty()) close();
}

}  // namespace orv::dax::opcua::transport
