// The trap layer's host made of the real services: the console and the open files. The glue
// between the layers, so it sits beside the entry and neither layer knows the other.
#ifndef DROSPIKR_SERVICES_HOST_H_
#define DROSPIKR_SERVICES_HOST_H_

#include "services/console/console.h"
#include "services/files/files.h"
#include "services/trap/trap.h"

namespace drospikr {

class ServicesHost : public TrapHost {
 public:
  // Watches taken away while the user is waited for (a key, the end of a pause) are retired
  // by the kernel meanwhile: neither the end nor the next move waits for that.
  // `forgetForTheUser`: the folders kept are let go so at each wait for the user and as the run
  // closes down; false (a run with no user) leaves that to the caller, who may still ask them
  // something.
  ServicesHost(Console& console, Files& files, bool forgetForTheUser = true)
      : console_(console), files_(files), forgetAtTheEnd_(forgetForTheUser) {
    if (forgetForTheUser) console_.WhenWaitingForTheUser([&files] { files.ForgetFolders(); });
  }
  ~ServicesHost() override { console_.WhenWaitingForTheUser(nullptr); }

  const PendingWord& Pending() const override { return console_.requests(); }
  Request TakeRequest() override { return console_.TakeRequest(); }
  void WriteText(std::string_view text) override { console_.WriteText(text); }
  bool StreamsAreConsole() override { return console_.StreamsAreConsole(); }
  void DiscardKeys() override { console_.DiscardKeys(); }
  void ReadKey() override { console_.ReadKey(); }
  // Closing never fails here: the run is ending and no error can be delivered any more.
  void CloseAllFiles() override;
  void CloseConsole() override { console_.CloseConsole(); }
  int EndingSignal() override { return console_.EndingSignal(); }

 private:
  Console& console_;
  Files& files_;
  bool forgetAtTheEnd_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_HOST_H_
