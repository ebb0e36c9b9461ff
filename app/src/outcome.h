#pragma once
// A value, or the German text of a recoverable failure (Status is the form without a value).
#include <optional>
#include <string>
#include <utility>

namespace arwk {

template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  static Outcome failure(std::string text) {
    Outcome out;
    out.error_ = std::move(text);
    return out;
  }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Outcome() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace arwk
