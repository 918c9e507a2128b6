// One TCP connection carrying chunks: framed reads bounded by our receive buffer, queued writes.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "channel/Chunks.h"

namespace orv::dax::opcua::transport {

using channel::Bytes;

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  using ChunkHandler = std::function<void(const channel::ChunkHeader&, Bytes&)>;
  // Called once when the connection fails or the peer closes it.
  using ErrorHandler = std::function<void(UA_StatusCode, const std::string&)>;

  TcpConnection(boost::asio::io_context& io, std::uint32_t maxChunkSize);

  void connect(const std::string& host, const std::string& port, std::function<void(UA_StatusCode, std::string)> done);
  void startReading(ChunkHandler onChunk, ErrorHandler onError);
  void send(Bytes chunk);
  void close();
  // Lets queued chunks go out, then closes; reports nothing more.
  void closeAfterWrites();
  bool isOpen() const { return m_socket.is_open(); }

 private:
  void readHeader();
  void readBody();
  void writeNext();
  void fail(UA_StatusCode status, const std::string& why);

  boost::asio::ip::tcp::resolver m_resolver;
  boost::asio::ip::tcp::socket m_socket;
  std::uint32_t m_maxChunkSize;
  std::uint8_t m_header[channel::kHeaderSize];
  channel::ChunkHeader m_current;
  Bytes m_chunk;
  std::deque<Bytes> m_writes;
  ChunkHandler m_onChunk;
  ErrorHandler m_onError;
  bool m_failed = false;
  bool m_closing = false;
};

}  // namespace orv::dax::opcua::transport
