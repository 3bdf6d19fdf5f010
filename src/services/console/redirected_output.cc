/*
 * Gathers console text while tracking the column, so that items wrap at the row's end although no
 * screen is there.
 */
#include "services/console/redirected_output.h"

#include <utility>

#include "services/console/screen.h"

namespace drospikr {

void RedirectedOutput::NewLine() {
  text_ += "\r\n";
  column_ = 1;
}

void RedirectedOutput::WriteItem(std::string_view item, bool endLine) {
  if (!item.empty() && ItemNeedsNewRow(column_, item.size())) NewLine();
  for (char c : item) {
    if (CharacterNeedsNewRow(column_)) NewLine();
    text_ += c;
    ++column_;
  }
  if (endLine) NewLine();
}

void RedirectedOutput::WriteText(std::string_view text) {
  for (char c : text) column_ = c == '\r' || c == '\n' ? 1 : column_ + 1;
  text_ += text;
}

// The column stays, so the next item still wraps by how full the row is.
std::string RedirectedOutput::Take() { return std::exchange(text_, std::string()); }

}  // namespace drospikr
