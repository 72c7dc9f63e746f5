// TCP client over POSIX sockets.
#include "platform/net.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Negative time-outs count as zero, so the deadline is never before the moment of the call. Every
// later wait then polls with zero and returns at once.
Clock::time_point DeadlineAfter(int timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

// Rounds down to whole milliseconds and clamps at zero, because a negative poll time-out means
// waiting forever. With 0.7 ms left this gives 0, so poll only checks and returns.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events until the deadline; returns the revents seen, 0 on time-out,
// -1 on failure (errno set).
int WaitFor(int fd, short events, Clock::time_point deadline) {
  // After EINTR the loop polls again with the time recomputed from the same deadline, so
  // interruptions never stretch the total wait.
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, MillisecondsLeft(deadline));
    // The revents may hold POLLERR or POLLHUP rather than the event asked for. Callers take any
    // nonzero value as a reason to retry, and the next socket call then reports the real error.
    if (n > 0) return p.revents;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

std::string ErrnoText(int error) { return std::strerror(error); }

// One address: a non-blocking connect so that an unreachable host costs at most the
// time that is left, never the system's own minute-long limit.
int ConnectOne(const addrinfo& address, Clock::time_point deadline, std::string& error) {
  // SOCK_NONBLOCK makes connect return EINPROGRESS instead of blocking. The descriptor stays
  // non-blocking afterwards, which is why sending and receiving below must handle EAGAIN.
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
  if (fd < 0) {
    error = "cannot create a socket: " + ErrnoText(errno);
    return -1;
  }
  int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno != EINPROGRESS) {
    error = ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  // A nonzero result here can only be EINPROGRESS. POLLOUT is reported both when the connection
  // succeeds and when it fails, so SO_ERROR decides the outcome.
  if (result != 0) {
    int revents = WaitFor(fd, POLLOUT, deadline);
    if (revents <= 0) {
      error = revents == 0 ? "timed out" : ErrnoText(errno);
      ::close(fd);
      return -1;
    }
    int so_error = 0;
    socklen_t length = sizeof(so_error);
    // If getsockopt fails itself, its own errno is reported as the connection error.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &length) != 0) so_error = errno;
    if (so_error != 0) {
      error = ErrnoText(so_error);
      ::close(fd);
      return -1;
    }
  }
  // Commands are a few bytes each and the editor should see them at once.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

}  // namespace

TcpSocket::~TcpSocket() { close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : _fd(other._fd) { other._fd = -1; }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    close();
    _fd = other._fd;
    other._fd = -1;
  }
  return *this;
}

void TcpSocket::close() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
}

TcpSocket TcpConnect(const std::string& host, int port, int timeout_ms, std::string& error) {
  // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses. AI_NUMERICSERV skips
  // service-name lookup, since the service is always the decimal port.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) {
    error = fmt::format("cannot resolve {}: {}", host, gai_strerror(resolved));
    return TcpSocket();
  }
  // The deadline is shared by every address, so a slow first address leaves less time for the ones
  // after it.
  auto deadline = DeadlineAfter(timeout_ms);
  std::string last = "no address";
  int fd = -1;
  // The loop stops at the first descriptor. last keeps only the most recent failure, and that is
  // the one the message reports.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ConnectOne(*a, deadline, last);
    // Once the time is used up, every remaining address would fail at once with "timed out", so
    // the loop stops trying.
    if (fd < 0 && MillisecondsLeft(deadline) == 0) break;
  }
  ::freeaddrinfo(found);
  if (fd < 0) error = fmt::format("cannot connect to {}:{}: {}", host, port, last);
  // On failure fd is still -1, so the returned socket is invalid.
  return TcpSocket(fd);
}

bool TcpSendAll(const TcpSocket& socket, const void* data, size_t size, int timeout_ms,
                std::string& error) {
  if (!socket.valid()) {
    error = "not connected";
    return false;
  }
  auto deadline = DeadlineAfter(timeout_ms);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // With MSG_NOSIGNAL, a peer that has closed makes send fail with EPIPE instead of raising
    // SIGPIPE and ending the process.
    ssize_t sent = ::send(socket.fd(), bytes, size, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    // A full send buffer on the non-blocking socket gives EAGAIN. Each such wait uses the one
    // deadline, so the limit covers the whole send, not each chunk.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int revents = WaitFor(socket.fd(), POLLOUT, deadline);
      if (revents > 0) continue;
      error = revents == 0 ? "send timed out" : "send failed: " + ErrnoText(errno);
      return false;
    }
    // A send that returns 0 while bytes remain is reported as a failure rather than retried.
    error = "send failed: " + (sent < 0 ? ErrnoText(errno) : std::string("nothing sent"));
    return false;
  }
  return true;
}

TcpReadiness TcpPollReadable(const TcpSocket& socket) {
  if (!socket.valid()) return TcpReadiness::Failed;
  pollfd p{socket.fd(), POLLIN, 0};
  int n = ::poll(&p, 1, 0);
  if (n == 0) return TcpReadiness::Nothing;
  // An interrupted poll counts as nothing waiting, so the caller simply asks again later.
  if (n < 0) return errno == EINTR ? TcpReadiness::Nothing : TcpReadiness::Failed;
  // POLLNVAL means the descriptor is not open. POLLHUP and POLLERR fall through to Readable, so
  // the following receive reports them.
  if (p.revents & POLLNVAL) return TcpReadiness::Failed;
  return TcpReadiness::Readable;
}

bool TcpReceiveExact(const TcpSocket& socket, void* data, size_t size, int timeout_ms,
                     std::string& error) {
  if (!socket.valid()) {
    error = "not connected";
    return false;
  }
  auto deadline = DeadlineAfter(timeout_ms);
  char* bytes = static_cast<char*>(data);
  size_t wanted = size;
  while (size > 0) {
    // MSG_DONTWAIT keeps recv from blocking whatever mode the descriptor is in. All waiting goes
    // through WaitFor, so the deadline holds.
    ssize_t got = ::recv(socket.fd(), bytes, size, MSG_DONTWAIT);
    if (got > 0) {
      bytes += got;
      size -= static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      // The count is bytes already received. If 8 are wanted and 5 are still missing, the message
      // says "after 3 of 8 bytes".
      error = fmt::format("connection closed after {} of {} bytes", wanted - size, wanted);
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int revents = WaitFor(socket.fd(), POLLIN, deadline);
      if (revents > 0) continue;
      error = revents == 0
                  ? fmt::format("timed out after {} of {} bytes", wanted - size, wanted)
                  : "receive failed: " + ErrnoText(errno);
      return false;
    }
    error = "receive failed: " + ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace platform
