// What the console writes when standard output is no terminal: the texts as plain characters.
//
// Items wrap as they do on the screen (the screen's own rule: an item that does not fit in
// what is left of the row starts on the next one, and a character past column 80 does too),
// and every line end is CR LF. Pure: it only gathers text, and the console writes it out.
#ifndef DROSPIKR_SERVICES_CONSOLE_REDIRECTED_OUTPUT_H_
#define DROSPIKR_SERVICES_CONSOLE_REDIRECTED_OUTPUT_H_

#include <string>
#include <string_view>

namespace drospikr {

class RedirectedOutput {
 public:
  // An item of PrintText or PrintNumber; `endLine` ends the line after it.
  void WriteItem(std::string_view item, bool endLine);
  // Plain console text (the fatal report, "*Break*", the final prompt): written as it is, CR
  // and LF taking the column back to 1.
  void WriteText(std::string_view text);
  // The text gathered so far, which is then gone.
  std::string Take();
  bool empty() const { return text_.empty(); }
  int column() const { return column_; }

 private:
  void NewLine();

  std::string text_;
  int column_ = 1;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_REDIRECTED_OUTPUT_H_
