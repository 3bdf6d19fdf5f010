// How a failing service operation leaves its caller.
//
// Service operations never return to a caller that goes on as if nothing happened: one that
// fails returns a Status carrying its error code and changes nothing, and the statement that
// called it hands that Status to the statement runner of the trap layer, which decides what
// follows. A failure in the middle of an expression (the string functions of the filing
// logic) throws RaisedError instead; the runner treats both alike. InputEnded says that keyboard
// input redirected from a file or pipe has run out; the runner ends the program quietly.
#ifndef DROSPIKR_SERVICES_RAISED_H_
#define DROSPIKR_SERVICES_RAISED_H_

namespace drospikr {

// 0: the operation completed; otherwise the code it raised.
class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  static constexpr Status Raise(int code) { return Status(code); }
  constexpr bool ok() const { return code_ == 0; }
  constexpr int code() const { return code_; }
  constexpr bool operator==(const Status&) const = default;

 private:
  constexpr explicit Status(int code) : code_(code) {}
  int code_ = 0;
};

struct RaisedError {
  int code;  // 1 to 255, or an internal code of the trap layer
};

struct InputEnded {};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_RAISED_H_
