// A program: statements at program points, and the ways control moves between them.
//
// Program points are the enumerators of the program's own enumerations of points, so a
// misspelt point, or any other enumerator in a point's place, does not compile. Each statement is
// one of a few kinds: an action that may raise a code, a plain jump, a conditional jump, a
// subroutine call, a return, a resumption or the end. Every point a statement names is fixed when
// the statement is added, so Check can refuse a program that names a point it does not define;
// Label refuses a point defined twice. Both throw std::logic_error: they are faults of the
// program's text, found before it runs.
#ifndef DROSPIKR_SERVICES_TRAP_PROGRAM_H_
#define DROSPIKR_SERVICES_TRAP_PROGRAM_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "services/raised.h"

namespace drospikr {

// Which enumerations are enumerations of program points: none, unless the enumeration says so
// with a specialization beside it (`template <> struct IsProgramPoints<Point> : std::true_type
// {};`). An error code, a key or any other enumerator where a point belongs does not compile.
template <typename E>
struct IsProgramPoints : std::false_type {};

template <typename E>
concept ProgramPoints = std::is_enum_v<E> && IsProgramPoints<E>::value;

// A program point: one enumerator of an enumeration of program points.
class ProgramPoint {
 public:
  template <ProgramPoints E>
  constexpr ProgramPoint(E point) : id_(static_cast<uint32_t>(point)) {}  // NOLINT: implicit
  constexpr uint32_t id() const { return id_; }
  constexpr bool operator==(const ProgramPoint&) const = default;

 private:
  uint32_t id_;
};

// What a statement runs: a callable returning int, held within the statement itself, so that
// building a program allocates nothing and its end frees nothing but the statements. It may
// capture references, pointers and numbers, nothing that owns anything: it is copied as bytes.
class StatementBody {
 public:
  static constexpr size_t kRoom = 24;  // three references, or a reference and a text

  StatementBody() = default;
  template <typename F>
  requires(!std::same_as<std::decay_t<F>, StatementBody>) StatementBody(F f)
      : run_(&Run<F>) {  // NOLINT: implicit, as std::function is
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                  "a statement's body may capture references and values, nothing that owns");
    static_assert(sizeof(F) <= kRoom && alignof(F) <= alignof(void*),
                  "a statement's body captures too much: give it less, or more room");
    new (room_) F(f);
  }

  int operator()() const { return run_(room_); }
  explicit operator bool() const { return run_ != nullptr; }

 private:
  template <typename F>
  static int Run(const unsigned char* body) {
    return static_cast<int>((*std::launder(reinterpret_cast<const F*>(body)))());
  }

  alignas(void*) unsigned char room_[kRoom];
  int (*run_)(const unsigned char*) = nullptr;
};

struct Statement {
  enum Kind { kAction, kJump, kJumpIf, kJumpUnless, kCall, kReturn, kResume, kEnd };
  Kind kind = kAction;
  uint32_t target = 0;  // for the kinds that have a target (hasTarget): a point's id
  // kAction: the code it raises, 0 for none; kJumpIf and kJumpUnless: the condition, not 0
  // when it holds; kEnd: the exit status, none being 0. One body for every kind keeps a
  // statement small, and the statements that run most near one another.
  StatementBody body;

  // True for the kinds that name a point to go to: a jump, a call and a resumption.
  constexpr bool hasTarget() const {
    return kind == kJump || kind == kJumpIf || kind == kJumpUnless || kind == kCall ||
           kind == kResume;
  }
};

class Program {
 public:
  static constexpr size_t kUndefined = static_cast<size_t>(-1);

  // The next statement added is `point`; several points may share one statement.
  void Label(ProgramPoint point);

  // A statement that does something; a body returning Status raises a code that is not 0.
  template <typename Body>
  void Add(Body body) {
    Statement s;
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      s.body = [body] {
        body();
        return 0;
      };
    } else {
      static_assert(std::same_as<std::invoke_result_t<Body>, Status>);
      s.body = [body] { return body().code(); };
    }
    Push(std::move(s));
  }
  // GOTO point.
  void Jump(ProgramPoint point);
  // IF condition THEN GOTO point.
  template <typename Condition>
  void JumpIf(Condition condition, ProgramPoint point) {
    PushJump(
        Statement::kJumpIf, [condition] { return condition() ? 1 : 0; }, point);
  }
  // The statements that follow run when `condition` holds; otherwise control goes to
  // `otherwise`.
  template <typename Condition>
  void If(Condition condition, ProgramPoint otherwise) {
    PushJump(
        Statement::kJumpUnless, [condition] { return condition() ? 1 : 0; }, otherwise);
  }
  // GOSUB point: the return point is the next statement.
  void Call(ProgramPoint point);
  void Return();
  // Leaves the error handler for `point` (RESUME point).
  void Resume(ProgramPoint point);
  // The end of the run (END), with the exit status `status` gives at that moment; 0 without.
  void End();
  template <typename Status>
  void End(Status status) {
    Statement s;
    s.kind = Statement::kEnd;
    s.body = [status] { return status(); };
    Push(std::move(s));
  }

  // Throws std::logic_error naming a point that a statement names and no Label defines.
  void Check() const;

  // The statement of a defined point; throws std::logic_error for one never defined.
  size_t IndexOf(ProgramPoint point) const { return IndexOf(point.id()); }
  size_t IndexOf(uint32_t id) const;
  size_t size() const { return statements_.size(); }
  const Statement& at(size_t i) const { return statements_[i]; }
  // Room for `count` statements, so that adding them moves none.
  void Reserve(size_t count) { statements_.reserve(count); }

 private:
  void Push(Statement statement) { statements_.push_back(std::move(statement)); }
  void PushFlow(Statement::Kind kind, ProgramPoint point);
  void PushJump(Statement::Kind kind, StatementBody condition, ProgramPoint point);

  std::vector<Statement> statements_;
  std::vector<size_t> labels_;  // by point id; kUndefined where none
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_PROGRAM_H_
