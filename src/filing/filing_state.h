// The filing program's one record of variables, the string operations its statements use,
// and the services they act on.
//
// Numbers are singles and flags hold 0 or 1, tested by comparing with 1, as the program has
// always done. Before StartUp every number is 0 and every string empty.
#ifndef DROSPIKR_FILING_FILING_STATE_H_
#define DROSPIKR_FILING_FILING_STATE_H_

#include <string>

namespace drospikr {

class Console;
class Files;
struct TrapState;

struct FilingState {
  float nextOrdinal = 0;         // one more than the files moved in this run
  float probingDestination = 0;  // 1 only while the destination probe runs
  float wrapped = 0;             // 1 from the file number's wrap to the folder step after it
  float atCapacity = 0;          // 1 once folder 999 had to advance
  std::string picsPrefix;        // "pics\"
  std::string fileName;          // "shot", three digits, ".bmp"
  std::string dirName;           // three digits and "\"
  float checkpoint = 0;          // the last checkpoint passed, shown by the helpers line
  std::string targetPath;        // picsPrefix + dirName + fileName
  float quitRequested = 0;       // 1 once a key press was seen
  std::string separator;         // "," in the helpers line
  float okToMove = 0;            // the current file may be moved now
  float noMoreFiles = 0;         // the next screenshot does not exist
  float movedCount = 0;          // nextOrdinal - 1, for the summary

  // Work fields of the number stepping.
  std::string dirDigits, dirUnits, dirLastTwo, dirTens, dirHundreds;
  float dirHundredsCode = 0, dirTensCode = 0, dirUnitsCode = 0;
  std::string fileStem, fileDigits, fileHundreds, fileFirstTwo, fileTens, fileUnits;
  float fileHundredsCode = 0;
  std::string newFileDigits;
  float fileTensCode = 0, fileUnitsCode = 0;
};

// What the statements of the filing program work on.
struct Filing {
  FilingState state;
  Console& console;
  Files& files;
  TrapState& trap;
};

// The first n characters (the whole string when shorter; "" for n = 0).
std::string Left(const std::string& s, int n);
// The last n characters.
std::string Right(const std::string& s, int n);
// The character code of the first character; raises code 5 on an empty string.
int Asc(const std::string& s);
// The one-character string of a code; raises code 5 outside 0 to 255.
std::string Chr(int code);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_FILING_STATE_H_
