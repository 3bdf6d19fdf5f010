// The console's device on Unix: the process's terminal (TerminalSession), its keyboard and the
// renderer that turns the screen model into the terminal's bytes.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_DEVICE_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_DEVICE_H_

#include <string>

#include "services/console/console_device.h"
#include "services/console/keyboard.h"
#include "services/console/renderer.h"
#include "services/console/terminal_session.h"

namespace drospikr {

class TerminalDevice final : public ConsoleDevice {
 public:
  explicit TerminalDevice(Requests& requests)
      : requests_(requests), keyboard_(requests), terminal_(requests) {}

  bool TakeOver(Start& start, std::string& error) override;
  void Assume(const Screen& screen) override;
  void GiveBack() override;

  bool hasScreen() const override { return terminal_.hasScreen(); }
  bool Draw(const Screen& screen, std::string_view plain, bool takeOver) override;
  bool DrawAgain(const Screen& screen, bool takenOver) override;
  bool Leave(const Screen& screen) override;
  void WriteOutput(const std::string& text) override;

  bool hasKeyboard() const override { return keyboard_.fd() >= 0; }
  void TakeKeys() override;
  std::string PollKey() override { return keyboard_.Poll(); }
  bool HasKey() override { return !keyboard_.empty(); }
  uint64_t keyDowns() override { return keyboard_.keyDowns(); }
  void DiscardKeys() override { keyboard_.DiscardAll(); }
  std::string ReadInputByte() override;

  bool WaitForInput() override;
  void Ticking(bool on) override;
  void StopProcess() override;
  void Reenter() override;
  void AwaitHangUp() override;
  std::string GoneReason(bool drawFailed) const override;

 private:
  // Writes `out` to the screen; false, with the error kept, when it could not.
  bool Send(const std::string& out);

  Requests& requests_;
  Keyboard keyboard_;
  TerminalSession terminal_;
  Renderer renderer_;
  int startRow_ = 0;        // the cursor's row at the take-over, unclamped; 0: not known
  bool keysReady_ = false;  // the last wait found the keyboard readable
  int drawError_ = 0;       // errno of the failed write; 0 when the terminal took nothing
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_DEVICE_H_
