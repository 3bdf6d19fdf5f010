#include "services_host.h"

#include "services/raised.h"

namespace drospikr {

void ServicesHost::CloseAllFiles() {
  // The run is ending and no error can be delivered any more: a refused close changes nothing.
  Status ignored = files_.CloseAll();
  (void)ignored;
  // The watches are taken away now, so that they are retired while the console is given back.
  if (forgetAtTheEnd_) files_.ForgetFolders();
}

}  // namespace drospikr
