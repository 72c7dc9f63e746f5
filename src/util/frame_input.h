// The input records that the scene manager owns and hands to every scene each frame.
#pragma once

#include <cstdint>

// Keys held and keys pressed once, both indexed by virtual-key code. The reader of a
// pressed-once entry clears it after acting on it.
struct KeyboardState {
  uint8_t held[256] = {};
  uint8_t pressed[256] = {};
};

// The averaged frame time before any frame has been timed.
inline constexpr double kFirstAveragedFrameTime = 0.0001;

// Mouse input of one frame. The reader clears pressed-once entries and the wheel count.
struct FrameInfo {
  int32_t frame = 0;
  int32_t mouse_x = 0;
  int32_t mouse_y = 0;
  int32_t prev_mouse_x = 0;
  int32_t prev_mouse_y = 0;
  int32_t mouse_dx = 0;
  int32_t mouse_dy = 0;
  uint8_t buttons_held[256] = {};
  uint8_t buttons_pressed[256] = {};
  int32_t wheel = 0;
  uint8_t mouse_look = 0;
  // Mean duration of the last five frames in seconds, each capped at 0.25 s; paces the
  // camera's free flight. Set by the scene manager at the start of every frame.
  double averaged_frame_time = kFirstAveragedFrameTime;
};

// Virtual-key codes the camera reacts to.
namespace vk {
inline constexpr int LButton = 0x01;
inline constexpr int RButton = 0x02;
inline constexpr int Shift = 0x10;
inline constexpr int Control = 0x11;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int A = 0x41;
inline constexpr int D = 0x44;
inline constexpr int E = 0x45;
inline constexpr int Q = 0x51;
inline constexpr int S = 0x53;
inline constexpr int W = 0x57;
inline constexpr int X = 0x58;
inline constexpr int Z = 0x5A;
inline constexpr int Add = 0x6B;
inline constexpr int Subtract = 0x6D;
inline constexpr int F11 = 0x7A;
}  // namespace vk
