// The sync-track editor's side of the connection: the input is what the editor sends
// after the greeting, over a real loopback socket to a device acting as sync client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "harness.h"
#include "harness_support.h"
#include "util/music/sync_device.h"

namespace oxfuzz {

namespace {

class Listener {
 public:
  Listener() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(_fd, 4) != 0 || ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::logic_error("cannot listen on loopback");
    _port = ntohs(address.sin_port);
  }
  int fd() const { return _fd; }
  int port() const { return _port; }

 private:
  int _fd = -1;
  int _port = 0;
};

bool ReadExactly(int fd, size_t size) {
  char buffer[64];
  size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), size - got), 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Accepts the device, answers its greeting, sends the input and hangs up.
void Editor(int listener, const uint8_t* data, size_t size) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return;
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (ReadExactly(fd, 19)) {
    static const char kReply[] = "hello, demo!";
    ::send(fd, kReply, sizeof(kReply) - 1, MSG_NOSIGNAL);
    size_t sent = 0;
    while (sent < size) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Whatever the device sends (track requests, rows) is read until it hangs up too.
  char sink[256];
  for (;;) {
    pollfd q{fd, POLLIN, 0};
    if (::poll(&q, 1, 5000) != 1) break;
    if (::recv(fd, sink, sizeof(sink), 0) <= 0) break;
  }
  ::close(fd);
}

struct Transport {
  static void Pause(void*, int) {}
  static void SetRow(void*, int) {}
  static int IsPlaying(void*) { return 1; }
};

}  // namespace

int FuzzEditorProtocol(const uint8_t* data, size_t size) {
  static const Listener listener;
  HarnessScope scope;
  ExpectRefusalOrSuccess([&] {
    SyncDevice device(ScratchFolder() + "/editor/", 1);
    device.set_port(listener.port());
    device.set_connect_timeout_ms(5000);
    device.set_payload_timeout_ms(200);
    for (const char* name : {"cam:x", "cam:y", "fade"}) device.find_or_add_track(name, 0.0f);

    std::thread editor(Editor, listener.fd(), data, size);
    if (device.connect("127.0.0.1") == 0) {
      SyncCallbacks callbacks;
      callbacks.pause = Transport::Pause;
      callbacks.set_row = Transport::SetRow;
      callbacks.is_playing = Transport::IsPlaying;
      // The editor hangs up after its input, so the device drops the connection within
      // a few polls of having read everything.
      for (int frame = 0; frame < 100000 && device.poll(frame, callbacks, nullptr) == 0; ++frame) {
      }
      for (const auto& track : device.tracks()) {
        for (size_t i = 1; i < track->keys.size(); ++i) {
          if (!(track->keys[i - 1].row < track->keys[i].row)) throw std::logic_error("keys out of order");
        }
        (void)track->value_at(17.5);
      }
    }
    editor.join();
  });
  return 0;
}

}  // namespace oxfuzz
