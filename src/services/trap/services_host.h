// The trap layer's host made of the real services: the console and the open files.
#ifndef DROSPIKR_SERVICES_TRAP_SERVICES_HOST_H_
#define DROSPIKR_SERVICES_TRAP_SERVICES_HOST_H_

#include "services/console/console.h"
#include "services/files/files.h"
#include "services/trap/trap.h"

namespace drospikr {

class ServicesHost : public TrapHost {
 public:
  ServicesHost(Console& console, Files& files) : console_(console), files_(files) {
    pending = &console.requests().word();
  }

  Request TakeRequest() override;
  void WriteText(std::string_view text) override { console_.WriteText(text); }
  bool StreamsAreConsole() override { return console_.StreamsAreConsole(); }
  void DiscardKeys() override { console_.DiscardKeys(); }
  void ReadKey() override { console_.ReadKey(); }
  // Closing never fails here: the run is ending and no error can be delivered any more.
  void CloseAllFiles() override;
  void CloseConsole() override { console_.CloseConsole(); }

 private:
  Console& console_;
  Files& files_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_SERVICES_HOST_H_
