#pragma once
// Helpers of the report tests: a report thread driven pass by pass on fake clocks, with
// local time in UTC so that the times it writes are known.
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>

#include "channel.h"
#include "cloud_test_support.h"
#include "report_thread.h"

namespace report_test {

inline constexpr const char* kHardwareId = "0f8c1a52-6f4e-4a39-9d0e-2b7c5e81a4d3";
inline constexpr const char* kRunId = "brisk-20231114-221320-3fa9c1";

// Local time is UTC while it lives.
class UtcZone {
 public:
  UtcZone() {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A report thread on the test's own folder; messages go in through sender.
struct DrivenWriter {
  DrivenWriter(const std::filesystem::path& report_folder, arwk::reports::TokenProvider tokens,
               arwk::cloud::CloudEndpoint endpoint, std::string hardware_id = kHardwareId)
      : shared(std::make_shared<arwk::reports::WriterShared>()) {
    auto [tx, rx] = arwk::app::make_channel<arwk::reports::ReportCommand>();
    sender = std::make_unique<arwk::app::Sender<arwk::reports::ReportCommand>>(std::move(tx));
    thread = std::make_unique<arwk::reports::WriterThread>(std::move(rx), report_folder, std::move(hardware_id), kRunId,
                                                          shared, std::move(tokens), std::move(endpoint));
  }
  void handle(arwk::reports::ReportCommand command) { arwk::reports::handle_command(*thread, std::move(command)); }
  // One turn of the thread's loop that takes no message.
  bool pass() { return arwk::reports::writer_pass(*thread, 0.0); }
  std::filesystem::path run_folder() const { return thread->run_folder; }
  std::shared_ptr<arwk::reports::WriterShared> shared;
  std::unique_ptr<arwk::app::Sender<arwk::reports::ReportCommand>> sender;
  std::unique_ptr<arwk::reports::WriterThread> thread;
};

}  // namespace report_test
