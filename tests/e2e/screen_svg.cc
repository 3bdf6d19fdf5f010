// Runs the program on a game folder in the pseudo-terminal and waits for an end: a prompt, or
// the run ending by itself. Then it draws the screen the emulator shows, cell by cell in its
// colours, as an SVG picture.
//
//   drospikr_screen_svg [--typed KEYS] [--then KEYS] [--status N] FOLDER OUT.svg
//
// KEYS typed before the start, and KEYS sent at the first prompt, lead to the end to draw; the
// picture is of the last prompt, or of the screen left when the run ended by itself. Exits 0
// when the run ended with status N (0) and writes the picture only then.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/emulated_terminal.h"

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

std::string Svg(const EmulatedTerminal& s) {
  std::ostringstream svg;
  int width = kColumns * kCellWidth + 2 * kMargin, height = kRows * kCellHeight + 2 * kMargin;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n"
      << "<g font-family=\"DejaVu Sans Mono,Consolas,monospace\" font-size=\"15\" "
         "style=\"white-space:pre\">\n";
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
        // Each run keeps its spaces where every renderer looks: xml:space on the text itself
        // (SVG renderers) and white-space:pre on the group (the CSS that browsers read).
        svg << "<text xml:space=\"preserve\" x=\"" << kMargin + (c - 1) * kCellWidth << "\" y=\""
            << y + 14 << "\" textLength=\"" << (end - c) * kCellWidth << "\" fill=\""
            << Colour(fg, 7) << "\">" << text << "</text>\n";
      }
      c = end;
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

bool ShowsText(const EmulatedTerminal& s, const char* text) {
  for (int row = 1; row <= kRows; ++row) {
    if (s.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool ShowsPrompt(const EmulatedTerminal& s) {
  return ShowsText(s, "Press Any Key") || ShowsText(s, "Hit any key to return to system");
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SessionOptions options;
  std::string then;
  int expected = 0;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--typed" && i + 1 < args.size()) {
      options.typedAhead = args[++i];
    } else if (args[i] == "--then" && i + 1 < args.size()) {
      then = args[++i];
    } else if (args[i] == "--status" && i + 1 < args.size()) {
      expected = std::stoi(args[++i]);
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 2) {
    std::cerr << "usage: drospikr_screen_svg [--typed KEYS] [--then KEYS] [--status N] FOLDER "
                 "OUT.svg\n";
    return 2;
  }
  std::string typed = options.typedAhead;
  options = OptionsFor(operands[0]);
  options.typedAhead = typed;
  EmulatedTerminal session(options);
  auto settled = [&] { return session.exited() || ShowsPrompt(session); };
  if (!session.WaitUntil(settled, 60000)) {
    std::cerr << "drospikr_screen_svg: the run neither ended nor showed a prompt\n";
    return 1;
  }
  if (!then.empty()) {
    // Keys at the prompt, and the end they lead to.
    session.Send(then);
    if (!session.WaitUntil([&] { return session.exited() || ShowsText(session, "Hit any key"); },
                           10000)) {
      std::cerr << "drospikr_screen_svg: the keys led to no end\n";
      return 1;
    }
  }
  std::string svg = Svg(session);
  if (!session.exited()) session.Send("x");
  int status = session.WaitForExit();
  if (status != expected) {
    std::cerr << "drospikr_screen_svg: the run ended with status " << status << ", not " << expected
              << "\n";
    return 1;
  }
  std::ofstream(operands[1]) << svg;
  return 0;
}

}  // namespace
}  // namespace drospikr::e2e

int main(int argc, char** argv) { return drospikr::e2e::Main(argc, argv); }
