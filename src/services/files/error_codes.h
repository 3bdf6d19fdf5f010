// The error codes and their messages.
//
// Every code from 1 to 255 has a message: its own row of the table, or that of 255,
// "Unprintable error". MessageForCode never fails.
#ifndef DROSPIKR_SERVICES_FILES_ERROR_CODES_H_
#define DROSPIKR_SERVICES_FILES_ERROR_CODES_H_

#include <span>
#include <string>

namespace drospikr {

// The codes the file operations raise.
enum : int {
  kIllegalFunctionCall = 5,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct ErrorCodeRow {
  int code;
  const char* message;
};

// Every code that has a message, in ascending order.
std::span<const ErrorCodeRow> ErrorCodeTable();

std::string MessageForCode(int code);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_ERROR_CODES_H_
