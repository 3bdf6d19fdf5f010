// The device with no display and no keyboard: the screen lives in the model alone, no key
// ever comes, and a wait ends at once.
#include "services/console/console_device.h"

namespace drospikr {

namespace {

class NoDisplayDevice final : public ConsoleDevice {
 public:
  bool TakeOver(Start&, std::string&) override { return true; }
  void Assume(const Screen&) override {}
  void GiveBack() override {}

  bool hasScreen() const override { return false; }
  bool Draw(const Screen&, std::string_view, bool) override { return true; }
  bool DrawAgain(const Screen&, bool) override { return true; }
  bool Leave(const Screen&) override { return true; }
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
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeModelOnlyDevice(Requests&) {
  return std::make_unique<NoDisplayDevice>();
}

}  // namespace drospikr
