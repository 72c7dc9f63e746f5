/*
 * Plays the editor's side of the sync protocol over one TCP connection on loopback. The
 * constructor binds and listens; Accept takes the program's connection and trades greetings;
 * ReadCommand and WaitForTrackRequest parse what the program sends, and the editor commands frame
 * their bytes for Send. Outgoing bytes wait in `_queued`, which SendSome drains without blocking
 * on every Send and on every pass of a Receive loop, so replies keep flowing while a test waits
 * for input. Flush waits until the socket has passed them on, and GoAway empties the queue and
 * closes both sockets so later calls find `_client` below zero.
 */
#include "support/loopback_editor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

// Builds a number from the first four bytes, most significant first; callers check that four came.
// Each char goes through uint8_t so a byte such as 0x80 is not sign-extended into the higher bits.
uint32_t FromBigEndian(const std::string& b) {
  return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8) |
         uint32_t(uint8_t(b[3]));
}

}  // namespace

// The char casts keep the low eight bits of each shift, so 0x01020304 becomes the bytes 01 02 03
// 04.
std::string BigEndian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

LoopbackEditor::LoopbackEditor() {
  _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // SO_REUSEADDR lets a new editor bind the port again right after an earlier one closed, while
  // the old connection may still linger.
  const int yes = 1;
  ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(1338);
  // True only when the socket exists, binds and listens; a backlog of one is enough for the single
  // program.
  _ok = _listener >= 0 && ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(_listener, 1) == 0;
}

LoopbackEditor::~LoopbackEditor() { GoAway(); }

void LoopbackEditor::GoAway() {
  _queued.clear();
  if (_client >= 0) ::close(_client);
  if (_listener >= 0) ::close(_listener);
  // Both are set to -1 so a second GoAway, such as the destructor's, closes nothing twice.
  _client = _listener = -1;
}

std::string LoopbackEditor::Accept(std::chrono::milliseconds timeout) {
  pollfd p{_listener, POLLIN, 0};
  // A time-out or poll error returns an empty greeting without accepting anything.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
  _client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
  // The reply is queued only after the greeting has been read.
  const std::string greeting = Receive(19, timeout);
  Send("hello, demo!");
  return greeting;
}

std::string LoopbackEditor::Receive(size_t size, std::chrono::milliseconds timeout) {
  std::string bytes;
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // Stops once `size` bytes have come, the time is up, or there is no connection.
  while (_client >= 0 && bytes.size() < size && std::chrono::steady_clock::now() < give_up) {
    // Queued commands go out on each pass, so a test waiting for an answer keeps feeding the
    // program.
    SendSome();
    pollfd p{_client, POLLIN, 0};
    // Polls in 20 ms steps so the deadline and the sending are checked between them.
    if (::poll(&p, 1, 20) != 1) continue;
    char buffer[4096];
    // Asks for no more than is still missing, so bytes of the next message stay in the socket for
    // the next Receive.
    const ssize_t n = ::recv(_client, buffer, std::min(sizeof buffer, size - bytes.size()), 0);
    // Zero means the program closed the connection and below zero an error; either way what came
    // so far is returned.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

LoopbackEditor::Command LoopbackEditor::ReadCommand(std::chrono::milliseconds timeout) {
  Command command;
  const std::string type = Receive(1, timeout);
  if (type.size() != 1) return command;
  // The rest of a command follows at once.
  constexpr std::chrono::seconds kRest(10);
  // Type 2 carries a four-byte length and then that many name bytes, e.g. 00 00 00 03 and three
  // letters; type 3 a four-byte row. Any other type byte returns type -1 with nothing more read.
  if (type[0] == 2) {
    const std::string length = Receive(4, kRest);
    if (length.size() != 4) return command;
    const uint32_t n = FromBigEndian(length);
    command.name = Receive(n, kRest);
    // A name cut short leaves type -1.
    if (command.name.size() == n) command.type = 2;
  } else if (type[0] == 3) {
    const std::string row = Receive(4, kRest);
    if (row.size() != 4) return command;
    command.row = FromBigEndian(row);
    command.type = 3;
  }
  return command;
}

int LoopbackEditor::WaitForTrackRequest(const std::string& name, std::chrono::milliseconds timeout) {
  // `number` counts every request read, the matching one included, so a name asked for first gives
  // 0.
  for (int number = 0;; ++number) {
    const Command c = ReadCommand(timeout);
    // Anything but a track request, a time-out included, ends the wait with -1.
    if (c.type != 2) return -1;
    if (c.name == name) return number;
  }
}

void LoopbackEditor::SetKey(uint32_t track, uint32_t row, float value, uint8_t type) {
  uint32_t bits = 0;
  // The float's bit pattern is sent as an unsigned number, big-endian like every other field.
  std::memcpy(&bits, &value, 4);
  // Command byte 0, then track, row and value bits of four bytes each, then one byte of type.
  Send(std::string(1, '\0') + BigEndian(track) + BigEndian(row) + BigEndian(bits) + std::string(1, char(type)));
}

void LoopbackEditor::DeleteKey(uint32_t track, uint32_t row) {
  Send(std::string(1, '\x01') + BigEndian(track) + BigEndian(row));
}

void LoopbackEditor::SetRow(uint32_t row) { Send(std::string(1, '\x03') + BigEndian(row)); }

void LoopbackEditor::Pause(bool pause) { Send(std::string(1, '\x04') + std::string(1, pause ? '\x01' : '\0')); }

void LoopbackEditor::SaveTracks() { Send(std::string(1, '\x05')); }

void LoopbackEditor::Send(const std::string& bytes) {
  _queued += bytes;
  SendSome();
}

void LoopbackEditor::SendSome() {
  if (_client < 0) {
    _queued.clear();
    return;
  }
  while (!_queued.empty()) {
    // MSG_DONTWAIT makes a full socket return at once; MSG_NOSIGNAL turns a closed peer into an
    // error return instead of SIGPIPE.
    const ssize_t n = ::send(_client, _queued.data(), _queued.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Whatever was not taken stays queued for the next call.
    if (n <= 0) return;
    _queued.erase(0, static_cast<size_t>(n));
  }
}

bool LoopbackEditor::Flush(std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // Queued here, then in the socket's send queue until the program's side has taken it.
  const auto unsent = [&] {
    int in_socket = 0;
    // SIOCOUTQ gives the bytes still in the socket's send queue; when the ioctl fails only the
    // local queue counts.
    return !_queued.empty() || (::ioctl(_client, SIOCOUTQ, &in_socket) == 0 && in_socket > 0);
  };
  // Each pass sends what it can, then polls up to 5 ms for room before trying again.
  for (SendSome(); _client >= 0 && unsent() && std::chrono::steady_clock::now() < give_up; SendSome()) {
    pollfd p{_client, POLLOUT, 0};
    ::poll(&p, 1, 5);
  }
  // True only with a live connection and nothing left in either queue.
  return _client >= 0 && !unsent();
}

}  // namespace testsupport
