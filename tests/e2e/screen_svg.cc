// Runs the program on a game folder in the pseudo-terminal, waits for the summary's prompt and
// draws the screen the emulator shows then, cell by cell in its colours, as an SVG picture.
//
//   drospikr_screen_svg FOLDER OUT.svg
//
// Exits 0 when the run showed its prompt and ended with status 0; the picture is written only
// then.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "e2e/terminal_session.h"

namespace drospikr::e2e {
namespace {

constexpr int kRows = 25, kColumns = 80;
constexpr int kCellWidth = 9, kCellHeight = 18, kMargin = 8;

// The PC's sixteen colours.
const char* const kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

const char* Colour(int pc, int fallback) { return kPalette[pc >= 0 && pc < 16 ? pc : fallback]; }

void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    default:
      out += c;
  }
}

std::string Svg(const TerminalSession& s) {
  std::ostringstream svg;
  int width = kColumns * kCellWidth + 2 * kMargin, height = kRows * kCellHeight + 2 * kMargin;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n"
      << "<g font-family=\"DejaVu Sans Mono,Consolas,monospace\" font-size=\"15\" "
         "xml:space=\"preserve\">\n";
  for (int row = 1; row <= kRows; ++row) {
    int y = kMargin + (row - 1) * kCellHeight;
    // Backgrounds, one rectangle per run of a colour other than black.
    for (int c = 1; c <= kColumns;) {
      int bg = s.Background(row, c), end = c;
      while (end <= kColumns && s.Background(row, end) == bg) ++end;
      if (bg > 0) {
        svg << "<rect x=\"" << kMargin + (c - 1) * kCellWidth << "\" y=\"" << y << "\" width=\""
            << (end - c) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\""
            << Colour(bg, 0) << "\"/>\n";
      }
      c = end;
    }
    // Text, one run per foreground colour, each character placed in its cell.
    for (int c = 1; c <= kColumns;) {
      int fg = s.Foreground(row, c), end = c;
      std::string text;
      while (end <= kColumns && s.Foreground(row, end) == fg)
        AppendEscaped(text, s.CharAt(row, end++));
      if (text.find_first_not_of(' ') != std::string::npos) {
        svg << "<text x=\"" << kMargin + (c - 1) * kCellWidth << "\" y=\"" << y + 14
            << "\" textLength=\"" << (end - c) * kCellWidth << "\" fill=\"" << Colour(fg, 7)
            << "\">" << text << "</text>\n";
      }
      c = end;
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

bool ShowsPrompt(const TerminalSession& s) {
  for (int row = 1; row <= kRows; ++row) {
    if (s.Row(row).find("Press Any Key") != std::string::npos) return true;
  }
  return false;
}

int Main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: drospikr_screen_svg FOLDER OUT.svg\n";
    return 2;
  }
  TerminalSession session(OptionsFor(argv[1]));
  if (!session.WaitUntil([&] { return ShowsPrompt(session); })) {
    std::cerr << "drospikr_screen_svg: the run never showed its prompt\n";
    return 1;
  }
  std::string svg = Svg(session);
  session.Send("x");
  int status = session.WaitForExit();
  if (status != 0) {
    std::cerr << "drospikr_screen_svg: the run ended with status " << status << "\n";
    return 1;
  }
  std::ofstream(argv[2]) << svg;
  return 0;
}

}  // namespace
}  // namespace drospikr::e2e

int main(int argc, char** argv) { return drospikr::e2e::Main(argc, argv); }
