/*
 * Holds the controller's side of the reports: producers check the enabled flag, stamp and
 * serialise their data on the calling thread and queue it, leaving file and network work to the
 * report thread. start_writer joins both sides through the channel, WriterShared for the flag and
 * counts, and WriterDone for the end of the thread. The thread's lambda owns its own references to
 * its state, so it can outlive the handle. Shutdown depends on order: the sender goes first, then
 * the wait, then join or detach.
 */
#include "report_writer.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <limits>

#include "app_clock.h"
#include "crash_handling.h"
#include "panic.h"
#include "report_thread.h"
#include "uuid.h"

namespace arwk::reports {

using nlohmann::json;

void WriterShared::set_error(std::string text) {
  std::lock_guard<std::mutex> lock(error_mutex);
  last_upload_error = std::move(text);
}

// Returns a copy made under the lock, so the caller's string is unaffected when the report thread
// sets the next error.
std::string WriterShared::error() const {
  std::lock_guard<std::mutex> lock(error_mutex);
  return last_upload_error;
}

std::uint32_t Counter::next() {
  std::lock_guard<std::mutex> lock(mutex);
  // The first number is 1. At the largest 32-bit value the counter stays there and repeats it
  // instead of wrapping to 0.
  if (value < std::numeric_limits<std::uint32_t>::max()) ++value;
  return value;
}

ReportWriter::ReportWriter(std::optional<app::Sender<ReportCommand>> sender, std::string run_id,
                           std::shared_ptr<WriterShared> shared, std::shared_ptr<WriterDone> done, std::thread thread)
    : sender_(std::move(sender)),
      run_id_(std::move(run_id)),
      shared_(std::move(shared)),
      done_(std::move(done)),
      thread_(std::move(thread)) {}

// A moved-from handle has null shared_ and counter pointers, so it may only be destroyed or
// assigned to. close() copes with it because its thread is no longer joinable.
ReportWriter::ReportWriter(ReportWriter&&) noexcept = default;

ReportWriter& ReportWriter::operator=(ReportWriter&& other) noexcept {
  if (this != &other) {
    // Assigning to a std::thread that is still joinable terminates the program, so the old thread
    // is joined or detached first. This can block for up to 1.5 s; the self-assignment test keeps
    // a handle from closing its own thread.
    close();
    sender_ = std::move(other.sender_);
    run_id_ = std::move(other.run_id_);
    shared_ = std::move(other.shared_);
    done_ = std::move(other.done_);
    thread_ = std::move(other.thread_);
    setup_counter_ = std::move(other.setup_counter_);
    event_counter_ = std::move(other.event_counter_);
  }
  return *this;
}

ReportWriter::~ReportWriter() { close(); }

void ReportWriter::close() {
  // The thread sees the channel closed once the last sender has gone.
  sender_.reset();
  // True after a move or an earlier close, so closing twice does no harm.
  if (!thread_.joinable()) return;
  bool ended = true;
  if (done_) {
    std::unique_lock<std::mutex> lock(done_->mutex);
    // The predicate covers a thread that finished before the wait began, as well as spurious
    // wakeups.
    ended = done_->cv.wait_for(lock, std::chrono::duration<double>(kWriterStopWaitS), [&] { return done_->done; });
  }
  if (ended) {
    thread_.join();
  } else {
    // Reached, for example, when an upload is still waiting for its 30 s timeout. The thread then
    // runs on with the state it shares.
    thread_.detach();
  }
}

bool ReportWriter::send(ReportCommand command) const {
  if (!sender_) return false;
  // A value in the channel's result means the send failed, hence the negation.
  return !sender_->send(std::move(command)).has_value();
}

std::string pretty_json(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

// An indent of -1 gives a single line, and line breaks within strings are escaped, so one step
// stays one line of the step log.
std::string compact_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::int64_t wall_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(app_clock::system_now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::pair<std::string, std::string> local_timestamps() {
  auto now = app_clock::system_now();
  auto ms_total = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  long long seconds = ms_total / 1000;
  long long millis = ms_total % 1000;
  // Division truncates towards zero, so times before 1970 need a correction: -1 ms gives 0 s and
  // -1 ms, which becomes -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  char date[32];
  char day[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::snprintf(day, sizeof day, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, millis);
  return {date, day};
}

// The UUID part keeps apart two runs started within the same second.
std::string make_run_id() { return "brisk-" + local_timestamps().first + "-" + new_uuid_v4().substr(0, 6); }

ReportWriter start_writer(const std::filesystem::path& report_folder, const std::string& hardware_id,
                          TokenProvider token_provider) {
  return start_writer(report_folder, hardware_id, std::move(token_provider), cloud::cloud_endpoint());
}

ReportWriter start_writer(const std::filesystem::path& report_folder, const std::string& hardware_id,
                          TokenProvider token_provider, cloud::CloudEndpoint endpoint) {
  std::string run_id = make_run_id();
  auto shared = std::make_shared<WriterShared>();
  auto done = std::make_shared<WriterDone>();
  auto [sender, receiver] = app::make_channel<ReportCommand>();
  // run_id and shared are copied here because the handle takes the originals at the end.
  auto state = std::make_shared<WriterThread>(std::move(receiver), report_folder, hardware_id, run_id, shared,
                                              std::move(token_provider), std::move(endpoint));
  std::thread thread;
  try {
    thread = app::spawn_thread("arrowmark-reports", [state, done] {
      writer_loop(*state);
      // Runs after the loop has written the open rounds. Setting done under the mutex means
      // close() cannot miss the notification between its test and its wait.
      std::lock_guard<std::mutex> lock(done->mutex);
      done->done = true;
      done->cv.notify_all();
    });
  } catch (const std::system_error&) {
    app::panic("report thread");
  }
  return ReportWriter(std::move(sender), std::move(run_id), std::move(shared), std::move(done), std::move(thread));
}

namespace {

std::string numbered(std::uint32_t number) {
  char buffer[16];
  // Pads to four digits: 7 gives "0007" and 12345 gives "12345", so names sort in number order up
  // to 9999.
  std::snprintf(buffer, sizeof buffer, "%04u", number);
  return buffer;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

void record_setup_event(ReportWriter& writer, const std::string& kind, const json& data, std::optional<Bytes> image) {
  // Returning before a number is drawn means that events skipped while reports are off leave no
  // gaps in the numbering.
  if (!writer.enabled()) return;
  // One number serves both messages, so the JSON file and its image differ only in their
  // extension.
  const std::string name = numbered(writer.next_setup_number()) + "-" + kind;
  json event = {{"data", data}, {"kind", kind}, {"wall_ms", wall_ms()}};
  writer.send(FileCommand{"setup/" + name + ".json", text_bytes(pretty_json(event))});
  if (image) writer.send(FileCommand{"setup/" + name + ".jpg", std::move(*image)});
}

void record_diagnostics(ReportWriter& writer, const std::string& round_id, const json& data, double latency_ms) {
  if (!writer.enabled()) return;
  json line = data;
  // The "diagnostics" member is left out of the step log and the two times are added. Data that is
  // not an object has no place for them and is queued as it is.
  if (line.is_object()) {
    line.erase("diagnostics");
    line["latency_ms"] = latency_ms;
    line["wall_ms"] = wall_ms();
  }
  writer.send(StepLineCommand{round_id, compact_json(line)});
}

void record_event(ReportWriter& writer, const std::string& round_id, const json& data, double latency_ms,
                  std::optional<Bytes> image) {
  if (!writer.enabled()) return;
  const std::string name = "event-" + numbered(writer.next_event_number());
  // Indexing an array or a plain value by key would throw, so data that is not an object is
  // replaced by an empty one holding just the two times.
  json object = data.is_object() ? data : json::object();
  object["latency_ms"] = latency_ms;
  object["wall_ms"] = wall_ms();
  writer.send(RoundEventCommand{round_id, name, std::move(object), std::move(image)});
}

// Has no enabled test, so a round logged before reports were switched off still gets its final
// index and its log is released.
void finish_round(ReportWriter& writer, const std::string& round_id) { writer.send(FinishRoundCommand{round_id}); }

void queue_setup_manifest(ReportWriter& writer, const json& record) {
  if (!writer.enabled()) return;
  writer.send(FileCommand{"setup/manifest.json", text_bytes(pretty_json(record))});
}

}  // namespace arwk::reports
