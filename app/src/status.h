#pragma once
// Success, or a failure with a text for the user or the log.
#include <optional>
#include <string>
#include <utility>

namespace arwk {

class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string text) { return Status(std::move(text)); }

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // The failure's text; empty on success.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  Status() = default;
  explicit Status(std::string e) : error_(std::move(e)) {}
  std::optional<std::string> error_;
};

}  // namespace arwk
