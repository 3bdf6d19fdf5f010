// The devices with no display and no keyboard: the screen lives in the model alone, no key
// ever comes, and a wait ends at once.
#include <optional>

#include "services/console/console_device.h"
#include "services/console/signal_catcher.h"

namespace drospikr {

namespace {

class NoDisplayDevice final : public ConsoleDevice {
 public:
  // `catchSignals`: from TakeOver to GiveBack the terminating signals ask for a break.
  NoDisplayDevice(Requests& requests, bool catchSignals)
      : requests_(requests), catchSignals_(catchSignals) {}

  bool TakeOver(Start&, std::string&) override {
    if (catchSignals_) signals_.emplace(requests_);
    return true;
  }
  void Assume(const Screen&) override {}
  void GiveBack() override { signals_.reset(); }

  bool hasScreen() const override { return false; }
  bool Draw(const Screen&, std::string_view, bool) override { return true; }
  bool DrawAgain(const Screen&, bool) override { return true; }
  void Leave(const Screen&) override {}
  void WriteOutput(const std::string&) override {}

  bool hasKeyboard() const override { return false; }
  void TakeKeys() override {}
  std::string PollKey() override { return ""; }
  bool HasKey() override { return false; }
  uint64_t keyDowns() override { return 0; }
  void DiscardKeys() override {}
  std::string ReadInputByte() override { return ""; }

  bool WaitForInput() override { return false; }
  void Ticking(bool) override {}
  void StopProcess() override {}
  void Reenter() override {}
  void AwaitHangUp() override {}
  std::string GoneReason(bool) const override { return ""; }

 private:
  Requests& requests_;
  bool catchSignals_;
  std::optional<SignalCatcher> signals_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeModelOnlyDevice(Requests& requests) {
  return std::make_unique<NoDisplayDevice>(requests, false);
}

std::unique_ptr<ConsoleDevice> MakeUnattendedDevice(Requests& requests) {
  return std::make_unique<NoDisplayDevice>(requests, true);
}

}  // namespace drospikr
