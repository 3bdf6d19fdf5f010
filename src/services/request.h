// What the console asks of the program between two statements: nothing, a break, or the end.
//
// The console makes them (from the break key, a terminating signal, a terminal that went
// away) and the trap layer acts on them; both speak this one type.
#ifndef DROSPIKR_SERVICES_REQUEST_H_
#define DROSPIKR_SERVICES_REQUEST_H_

namespace drospikr {

struct Request {
  enum Kind {
    kNone,
    kBreak,  // the break stop
    kEnd,    // the keyboard went away: the run ends as EndProgram does
  };
  Kind kind = kNone;
  int signal = 0;  // kBreak: the signal that asked for it; 0 for the break key
  bool operator==(const Request&) const = default;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_REQUEST_H_
