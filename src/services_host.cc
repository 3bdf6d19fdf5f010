#include "services_host.h"

#include "services/raised.h"

namespace drospikr {

void ServicesHost::CloseAllFiles() {
  // The run is ending and no error can be delivered any more: a refused close changes nothing.
  Status ignored = files_.CloseAll();
  (void)ignored;
}

}  // namespace drospikr
