// The error codes of every layer and their messages: the one vocabulary of failures.
//
// A failing service operation raises one of the codes from 1 to 255; the trap layer adds one
// internal code that no handler ever sees. Every code from 1 to 255 has a message: its own row
// of the table, or that of 255, "Unprintable error". MessageForCode never fails.
#ifndef DROSPIKR_SERVICES_ERROR_CODES_H_
#define DROSPIKR_SERVICES_ERROR_CODES_H_

#include <span>
#include <string>

namespace drospikr {

// The codes the services raise, by name: the one list of them.
#define DROSPIKR_NAMED_ERROR_CODES(X) \
  X(kReturnWithoutGosub, 3)           \
  X(kIllegalFunctionCall, 5)          \
  X(kOutOfMemory, 7)                  \
  X(kResumeWithoutError, 20)          \
  X(kDeviceFault, 25)                 \
  X(kBadFileNameOrNumber, 52)         \
  X(kFileNotFound, 53)                \
  X(kFileAlreadyOpen, 55)             \
  X(kDeviceIoError, 57)               \
  X(kFileAlreadyExists, 58)           \
  X(kDiskFull, 61)                    \
  X(kBadFileName, 64)                 \
  X(kTooManyFiles, 67)                \
  X(kDeviceUnavailable, 68)           \
  X(kPermissionDenied, 70)            \
  X(kDiskNotReady, 71)                \
  X(kDiskMediaError, 72)              \
  X(kRenameAcrossDisks, 74)           \
  X(kPathFileAccessError, 75)         \
  X(kPathNotFound, 76)

enum ErrorCode : int {
#define DROSPIKR_ERROR_CODE(name, value) name = value,
  DROSPIKR_NAMED_ERROR_CODES(DROSPIKR_ERROR_CODE)
#undef DROSPIKR_ERROR_CODE
  // The internal code of the trap layer, outside the range a handler can be given: the
  // return stack ran out. Its message is "Out of stack space".
  kOutOfStackSpace = 256,
};

// Every named code a service raises.
inline constexpr ErrorCode kNamedErrorCodes[] = {
#define DROSPIKR_ERROR_CODE(name, value) name,
    DROSPIKR_NAMED_ERROR_CODES(DROSPIKR_ERROR_CODE)
#undef DROSPIKR_ERROR_CODE
};

// True for the codes a handler can be given: 1 to 255.
constexpr bool IsDeliverable(int code) { return code >= 1 && code <= 255; }

struct ErrorCodeRow {
  int code;
  const char* message;
};

// Every code that has a message, in ascending order.
std::span<const ErrorCodeRow> ErrorCodeTable();

// The message of a code from 1 to 255; "Out of stack space" for that internal code.
std::string MessageForCode(int code);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_ERROR_CODES_H_
