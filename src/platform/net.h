// A small TCP client over POSIX sockets, enough for the sync-track editor's connection:
// connect with a time limit, send everything, ask whether data waits, receive exact sizes.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// An open stream socket; closed when it goes out of scope.
class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : _fd(fd) {}
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool valid() const { return _fd >= 0; }
  int fd() const { return _fd; }
  void close();

 private:
  int _fd = -1;
};

// Resolves the host and tries its addresses in turn until one accepts. The whole attempt,
// all addresses together, takes at most timeout_ms (name resolution aside). On failure
// the socket is invalid and error says why.
TcpSocket TcpConnect(const std::string& host, int port, int timeout_ms, std::string& error);

// Sends every byte, waiting at most timeout_ms for room in the send buffer.
bool TcpSendAll(const TcpSocket& socket, const void* data, size_t size, int timeout_ms,
                std::string& error);

enum class TcpReadiness { Nothing, Readable, Failed };
// Never waits. A closed or broken connection counts as readable: the next receive tells.
TcpReadiness TcpPollReadable(const TcpSocket& socket);

// Receives exactly size bytes, waiting at most timeout_ms in total.
bool TcpReceiveExact(const TcpSocket& socket, void* data, size_t size, int timeout_ms,
                     std::string& error);

}  // namespace platform
