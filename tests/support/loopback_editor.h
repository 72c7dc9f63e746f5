// A sync-track editor of the tests' own on loopback, port 1338 as the program expects:
// accepts the program, answers its greeting, reads its track requests and row reports,
// and sends it editor commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

class LoopbackEditor {
 public:
  LoopbackEditor();
  ~LoopbackEditor();
  LoopbackEditor(const LoopbackEditor&) = delete;
  LoopbackEditor& operator=(const LoopbackEditor&) = delete;
  // False when the port could not be taken.
  bool ok() const { return _ok; }

  // Accepts the program and answers its greeting; the greeting it sent ("" on time-out).
  std::string Accept(std::chrono::milliseconds timeout);
  // Drops the connection and stops listening: the program finds no editor any more.
  void GoAway();
  // Up to `size` bytes, fewer when the time runs out or the program closes the socket.
  std::string Receive(size_t size, std::chrono::milliseconds timeout);

  // One command from the program: 2 get track (name), 3 set row (row); -1 when none
  // came in time or the connection ended.
  struct Command {
    int type = -1;
    std::string name;
    uint32_t row = 0;
  };
  Command ReadCommand(std::chrono::milliseconds timeout);
  // Reads track requests until `name` has been asked for; its number in the order of
  // requests, or -1.
  int WaitForTrackRequest(const std::string& name, std::chrono::milliseconds timeout);

  // Editor commands.
  void SetKey(uint32_t track, uint32_t row, float value, uint8_t type);
  void DeleteKey(uint32_t track, uint32_t row);
  void SetRow(uint32_t row);
  void Pause(bool pause);
  void SaveTracks();
  // Queues the bytes and sends what the socket takes without waiting; the rest goes
  // out with later calls (so a program that is still loading cannot block the editor).
  void Send(const std::string& bytes);
  // Sends queued bytes, waiting up to `timeout` until the program's side of the
  // connection holds them all (they may still wait there to be read).
  bool Flush(std::chrono::milliseconds timeout);

 private:
  void SendSome();
  std::string _queued;
  int _listener = -1;
  int _client = -1;
  bool _ok = false;
};

// v as four big-endian bytes, as the protocol writes numbers.
std::string BigEndian(uint32_t v);

}  // namespace testsupport
