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

enum ErrorCode : int {
  kReturnWithoutGosub = 3,
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kResumeWithoutError = 20,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  // The internal code of the trap layer, outside the range a handler can be given: the
  // return stack ran out. Its message is "Out of stack space".
  kOutOfStackSpace = 256,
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
