// How a failing service operation leaves its caller.
//
// Service operations never return failure values: one that fails throws RaisedError with its
// error code and changes nothing. The statement runner of the trap layer catches it and decides
// what follows. InputEnded says that keyboard input redirected from a file or pipe has run out;
// the runner ends the program quietly.
#ifndef DROSPIKR_SERVICES_RAISED_H_
#define DROSPIKR_SERVICES_RAISED_H_

namespace drospikr {

struct RaisedError {
  int code;  // 1 to 255, or an internal code of the trap layer
};

struct InputEnded {};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_RAISED_H_
