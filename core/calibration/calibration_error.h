#pragma once

#include <exception>
#include <string>

namespace arwk {

// A calibration step that cannot go on; what() is an upper-case code, sometimes with details.
class CalibrationError : public std::exception {
 public:
  explicit CalibrationError(std::string message) : message_(std::move(message)) {}
  explicit CalibrationError(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace arwk
