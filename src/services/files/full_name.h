// Full names: a name as the program writes it ("pics\001\shot001.bmp"), vetted and made
// absolute against the current folder of drive C.
//
// Pure: it asks no file system. Errors are values: 0, or the code the name raises.
#ifndef DROSPIKR_SERVICES_FILES_FULL_NAME_H_
#define DROSPIKR_SERVICES_FILES_FULL_NAME_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drospikr {

struct FullName {
  std::string text;                     // "C:\TMP\GAME\PICS\001\SHOT001.BMP", letters upper case
  std::vector<std::string> components;  // from the root, as spelled in the name and the folder
};

// The only drive; its current folder is the folder the program started in.
constexpr char kDrive = 'C';

// Forms the full name of `name`. `currentFolder` holds the components of drive C's current
// folder, or nothing known when `currentKnown` is false. Codes: 68 for another drive, or a
// relative name when the current folder is not known; 64 for a character below 32, one of
// "+,:;<=>[]| (a drive's colon aside), a component that starts with a dot other than "." and
// "..", a second dot in a component, or ".." above the root. `formText` false leaves
// `out.text` as it was, for a caller that needs the components alone.
int FormFullName(std::string_view name, const std::vector<std::string>& currentFolder,
                 bool currentKnown, FullName& out, bool formText = true);

// True when the last component holds "*" or "?".
bool HasWildcardInLastComponent(const FullName& name);

// `parts` joined by "/", as the host writes a relative path, into `out` (whose room is kept).
void JoinPath(std::span<const std::string> parts, std::string& out);

// The key under which the name `path` (components joined by "/") below the base `prefix` is
// known: `prefix`, then `path` in upper case, into `key` (whose room is kept). Two names'
// keys are equal exactly when their full names are.
void FormKey(char prefix, std::string_view path, std::string& key);

// The common name in one pass: a relative name whose components are plain (no "." or ".."
// component, no character FormFullName refuses, at most one dot each, none first). Its
// components go into `parts`, they joined by "/" into `path`, and `keyPrefix` then `path` in
// upper case into `key`; `wildcard` tells whether the last one holds "*" or "?". That is what
// FormFullName with no current folder and JoinPath give. False for any other name, with the
// outputs left undefined: that name takes FormFullName's way.
bool SplitPlainName(std::string_view name, char keyPrefix, std::vector<std::string>& parts,
                    std::string& path, std::string& key, bool& wildcard);
// Turns the split of `before` (SplitPlainName's `parts`, `path` and `key`) into that of `name`
// at once, by changing the characters in which they differ. It may when they differ in at most
// 16 characters, each one that SplitPlainName takes as it is and none a drive's colon, and
// `before` lost no separator to the split. True when it did; false, with nothing changed,
// otherwise.
bool RespellPlainName(std::string_view before, std::string_view name,
                      std::vector<std::string>& parts, std::string& path, std::string& key);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FULL_NAME_H_
