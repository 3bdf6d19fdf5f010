/*
 * Both activations share one vector: handlerBase_ marks where the handler's part begins, and the
 * push limit, the pop floor and the cut made on closing all depend on it.
 */
#include "services/trap/return_stack.h"

namespace drospikr {

bool ReturnStack::Push(size_t point) {
  if (points_.size() >= (handlerOpen() ? kRoomWithHandler : kRoom)) return false;
  points_.push_back(point);
  return true;
}

std::optional<size_t> ReturnStack::Pop() {
  size_t floor = handlerBase_.value_or(0);
  if (points_.size() <= floor) return std::nullopt;
  size_t point = points_.back();
  points_.pop_back();
  return point;
}

bool ReturnStack::OpenHandlerActivation() {
  if (points_.size() > kMostMainForHandler) return false;
  handlerBase_ = points_.size();
  return true;
}

void ReturnStack::CloseHandlerActivation() {
  if (!handlerBase_) return;
  // This only ever shrinks the vector, because Pop stops at the base.
  points_.resize(*handlerBase_);
  handlerBase_.reset();
}

}  // namespace drospikr
