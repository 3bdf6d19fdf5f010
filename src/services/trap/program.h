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
#include <functional>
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
// building a program allocates nothing for its statements. Move-only.
class StatementBody {
 public:
  static constexpr size_t kRoom = 40;  // a reference and a std::string, or five references

  StatementBody() = default;
  template <typename F>
  requires(!std::same_as<std::decay_t<F>, StatementBody>)
      StatementBody(F f) {  // NOLINT: implicit, as std::function is
    static_assert(sizeof(F) <= kRoom && alignof(F) <= alignof(std::max_align_t),
                  "a statement's body captures too much: give it less, or more room");
    new (room_) F(std::move(f));
    run_ = [](void* body) { return static_cast<int>((*static_cast<F*>(body))()); };
    move_ = [](void* to, void* from) {
      if (to) new (to) F(std::move(*static_cast<F*>(from)));
      static_cast<F*>(from)->~F();
    };
  }
  StatementBody(StatementBody&& other) noexcept { *this = std::move(other); }
  StatementBody& operator=(StatementBody&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    if (other.move_) {
      other.move_(room_, other.room_);
      run_ = std::exchange(other.run_, nullptr);
      move_ = std::exchange(other.move_, nullptr);
    }
    return *this;
  }
  StatementBody(const StatementBody&) = delete;
  StatementBody& operator=(const StatementBody&) = delete;
  ~StatementBody() { Clear(); }

  int operator()() const { return run_(room_); }
  explicit operator bool() const { return run_ != nullptr; }

 private:
  void Clear() {
    if (move_) move_(nullptr, room_);
    run_ = nullptr;
    move_ = nullptr;
  }

  alignas(std::max_align_t) mutable unsigned char room_[kRoom];
  int (*run_)(void*) = nullptr;
  void (*move_)(void* to, void* from) = nullptr;  // moves into `to`, or only destroys
};

struct Statement {
  enum Kind { kAction, kJump, kJumpIf, kJumpUnless, kCall, kReturn, kResume, kEnd };
  Kind kind = kAction;
  uint32_t target = 0;  // kJump, kJumpIf, kJumpUnless, kCall, kResume: a point's id
  // kAction: the code it raises, 0 for none; kJumpIf and kJumpUnless: the condition, not 0
  // when it holds; kEnd: the exit status, none being 0. One body for every kind keeps a
  // statement small, and the statements that run most near one another.
  StatementBody body;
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
  void End(std::function<int()> status = {});
  template <typename Status>
  requires(!std::same_as<std::decay_t<Status>, std::function<int()>>) void End(Status status) {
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
