// System calls finished properly: a call that a signal interrupted is made again.
#ifndef DROSPIKR_SERVICES_RETRYING_H_
#define DROSPIKR_SERVICES_RETRYING_H_

#include <cerrno>

namespace drospikr {

// Calls `call` again for as long as it fails with EINTR; its last result. Safe after fork.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_RETRYING_H_
