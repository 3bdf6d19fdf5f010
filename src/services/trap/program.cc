/*
 * Builds a program as a flat list of statements, with a table from point ids to positions in it.
 * Statements keep ids, not positions, so a jump may name a point that is labelled later; Check,
 * called once all is added, finds those that never were.
 */
#include "services/trap/program.h"

#include <stdexcept>
#include <string>

namespace drospikr {

void Program::Label(ProgramPoint point) {
  // The table grows to the highest id seen: with 3 entries, point 7 makes it 8, and 3 to 6 stay
  // kUndefined.
  if (point.id() >= labels_.size()) labels_.resize(point.id() + 1, kUndefined);
  if (labels_[point.id()] != kUndefined) {
    throw std::logic_error("program point " + std::to_string(point.id()) + " defined twice");
  }
  labels_[point.id()] = statements_.size();
}

void Program::PushFlow(Statement::Kind kind, ProgramPoint point) {
  Statement s;
  s.kind = kind;
  s.target = point.id();
  Push(std::move(s));
}

void Program::Jump(ProgramPoint point) { PushFlow(Statement::kJump, point); }
void Program::Call(ProgramPoint point) { PushFlow(Statement::kCall, point); }
void Program::Resume(ProgramPoint point) { PushFlow(Statement::kResume, point); }

void Program::PushJump(Statement::Kind kind, StatementBody condition, ProgramPoint point) {
  Statement s;
  s.kind = kind;
  s.body = std::move(condition);
  s.target = point.id();
  Push(std::move(s));
}

void Program::Return() {
  Statement s;
  s.kind = Statement::kReturn;
  Push(std::move(s));
}

void Program::End() {
  Statement s;
  s.kind = Statement::kEnd;
  Push(std::move(s));
}

size_t Program::IndexOf(uint32_t id) const {
  // An id can be undefined in two ways: beyond the table, or in a gap of it.
  if (id >= labels_.size() || labels_[id] == kUndefined) {
    throw std::logic_error("program point " + std::to_string(id) + " is not defined");
  }
  return labels_[id];
}

void Program::Check() const {
  for (const Statement& s : statements_) {
    if (s.hasTarget()) IndexOf(s.target);
  }
}

}  // namespace drospikr
