// The stack of subroutine return points, in two activations.
//
// The main activation holds the return points of calls made while no error is handled; a
// delivered error opens a handler activation on top, which owns every point pushed after it,
// and a resumption closes it again, discarding what it holds. Room: 1,014 points with no
// handler activation open, 1,008 in all while one is; a handler activation opens only while
// the main one holds at most 943. Operations report failure as values; the trap raises.
#ifndef DROSPIKR_SERVICES_TRAP_RETURN_STACK_H_
#define DROSPIKR_SERVICES_TRAP_RETURN_STACK_H_

#include <cstddef>
#include <optional>
#include <vector>

namespace drospikr {

class ReturnStack {
 public:
  static constexpr size_t kRoom = 1014;
  static constexpr size_t kRoomWithHandler = 1008;
  static constexpr size_t kMostMainForHandler = 943;

  // False, with nothing pushed, when the stack is full.
  bool Push(size_t point);
  // The last point of the current activation, removed; nothing when it holds none (points of
  // the main activation do not count while a handler activation is open).
  std::optional<size_t> Pop();
  // False, with nothing opened, when the main activation holds more than 943 points.
  bool OpenHandlerActivation();
  // Closes the handler activation and discards its points; the main one is current again.
  void CloseHandlerActivation();

  size_t size() const { return points_.size(); }
  bool handlerOpen() const { return handlerBase_.has_value(); }

 private:
  std::vector<size_t> points_;
  std::optional<size_t> handlerBase_;  // index of the handler activation's first point
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_RETURN_STACK_H_
