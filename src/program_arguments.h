// The words of the command line after the program's name, in UTF-8, whatever the host.
#ifndef DROSPIKR_PROGRAM_ARGUMENTS_H_
#define DROSPIKR_PROGRAM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace drospikr {

// Unix hands them over as bytes already (`argv`). On Windows `argv` is in the ANSI code page,
// which cannot hold every name ("Jörg" or "ゲーム" would arrive changed or as question
// marks): there they are read from the command line as Windows keeps it, in wide characters,
// and split as the C runtime splits it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace drospikr

#endif  // DROSPIKR_PROGRAM_ARGUMENTS_H_
