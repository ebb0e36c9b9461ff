/*
 * Exercises a main window that is built but never shown, and checks both directions of its wiring.
 * Callbacks fired on the window must come out of a channel as commands, and view states put into a
 * shared slot must reach the window's properties. The tests play the worker: they drain the
 * channel after a callback, and publish a state before the apply step that is to see it. No timer
 * runs on its own here; the apply step is called by hand, which keeps the order of events fixed
 * except in the test that runs a real worker thread beside it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "main_window_binding.h"
#include "test_support.h"
#include "ui_handlers.h"
#include "ui_timer.h"
#include "worker.h"

using namespace arwk;
using namespace arwk::app;
namespace fs = std::filesystem;

namespace {

// The member order matters: w refers to the component that root holds, so root has to be
// initialised first. The channel ends sit in optionals because they are made in the constructor
// body, and because a test resets rx to play a worker that has gone away.
struct Headless {
  ui::ComponentRc root = ui::make_root_component<ui::MainWindow>();
  ui::MainWindow& w = ui::main_window_of(root);
  std::optional<Sender<UiCommand>> tx;
  std::optional<Receiver<UiCommand>> rx;
  Headless() {
    w.window()->set_size(320, 200);
    auto [s, r] = make_channel<UiCommand>();
    tx.emplace(std::move(s));
    rx.emplace(std::move(r));
    install_command_handlers(root, *tx);
    install_window_frame_handlers(root);
  }
  // Empties the queue without blocking, in the order of sending. A second call returns only what
  // was sent since the first, so a test can check step by step that a callback sent exactly what
  // it should. The moved-from c is reused because the next successful try_recv fills it again.
  std::vector<UiCommand> drain() {
    std::vector<UiCommand> out;
    UiCommand c;
    while (rx->try_recv(c) == RecvStatus::Got) out.push_back(std::move(c));
    return out;
  }
};

}  // namespace

TEST(UiHandlers, LoginTrimsTheUserOnly) {
  Headless h;
  h.w.login_user.set(" anna ");
  h.w.login_password.set(" x ");
  h.w.login_submit.call();
  auto got = h.drain();
  ASSERT_EQ(got.size(), 1u);
  auto* login = std::get_if<cmd::Login>(&got[0]);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "anna");
  EXPECT_EQ(login->password, " x ");
  // Sending empties the password field at once, while the user field keeps its blanks: the
  // trimming applies to the command, not to what is shown.
  EXPECT_EQ(h.w.login_password.get_untracked(), "");
  EXPECT_EQ(h.w.login_user.get_untracked(), " anna ");
  EXPECT_TRUE(h.w.login_busy.get_untracked());
  // A second press before the worker answered finds the password empty.
  h.w.login_submit.call();
  EXPECT_TRUE(h.drain().empty());
  EXPECT_EQ(h.w.login_message.get_untracked(), "Bitte Benutzername und Passwort eingeben.");

  // A second window, so that neither the busy flag nor the message left by the first can satisfy
  // the checks below. Three blanks trim to nothing, which counts as a missing user; the typed
  // password then stays and the window does not turn busy.
  Headless e;
  e.w.login_user.set("   ");
  e.w.login_password.set("pw");
  e.w.login_submit.call();
  EXPECT_TRUE(e.drain().empty());
  EXPECT_EQ(e.w.login_message.get_untracked(), "Bitte Benutzername und Passwort eingeben.");
  EXPECT_EQ(e.w.login_password.get_untracked(), "pw");
  EXPECT_FALSE(e.w.login_busy.get_untracked());
}

TEST(UiHandlers, ClampsAndConversions) {
  Headless h;
  // Inputs first, expected command values after them. Row one turns camera -1 into 0 and rotation
  // 5 into 3; row two keeps camera 12, since only negative indexes are raised, and turns rotation
  // -2 into 0. The window's properties are signed ints but the command carries unsigned indexes,
  // so a negative one must be caught before the conversion or it would become a huge number.
  struct Case {
    int camera, resolution, rotation;
    std::uint64_t want_camera, want_resolution;
    int want_rotation;
  } cases[] = {{-1, 0, 5, 0, 0, 3}, {12, 2, -2, 12, 2, 0}, {1, -4, 2, 1, 0, 2}};
  for (const auto& c : cases) {
    h.w.camera_index.set(c.camera);
    h.w.resolution_index.set(c.resolution);
    h.w.rotation_index.set(c.rotation);
    h.w.camera_choice_changed.call();
    auto got = h.drain();
    ASSERT_EQ(got.size(), 1u);
    auto* ch = std::get_if<cmd::CameraChoice>(&got[0]);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->camera, c.want_camera);
    EXPECT_EQ(ch->resolution, c.want_resolution);
    EXPECT_EQ(ch->rotation, c.want_rotation);
  }
  // Point indexes are held within 0 to 3: placing -1 reaches point 0 and dragging 7 reaches point
  // 3. The page_selected call adds no command of its own, which is why three calls leave two
  // entries in the queue.
  h.w.place_manual_point.call(-1, 0.25f, 0.5f);
  h.w.drag_manual_point.call(7, -0.5f, 0.0f);
  h.w.page_selected.call(3);
  auto got = h.drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<cmd::PlaceManualPoint>(got[0]).index, 0u);
  // Exact comparison works because 0.25 and -0.5 have exact binary forms.
  EXPECT_EQ(std::get<cmd::PlaceManualPoint>(got[0]).x, 0.25f);
  EXPECT_EQ(std::get<cmd::DragManualPoint>(got[1]).index, 3u);
  EXPECT_EQ(std::get<cmd::DragManualPoint>(got[1]).dx, -0.5f);
}

TEST(UiHandlers, DialogHiddenBeforeTheAnswerIsSent) {
  Headless h;
  h.w.dialog_visible.set(true);
  // The handler's own send sees the overlay already hidden.
  h.w.answer_dialog.call(true);
  EXPECT_FALSE(h.w.dialog_visible.get_untracked());
  auto got = h.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::get<cmd::AnswerDialog>(got[0]).accepted);
  // With the worker gone the dialog still closes.
  h.rx.reset();
  // Shown again because the first answer hid it; without this the last check would pass even if
  // the handler did nothing.
  h.w.dialog_visible.set(true);
  h.w.answer_dialog.call(false);
  EXPECT_FALSE(h.w.dialog_visible.get_untracked());
}

TEST(UiHandlers, OtherThreadIsANoOp) {
  Headless h;
  // The join comes before the drain, so a command sent from the other thread would be in the queue
  // by then. The same call from the window's own thread follows to prove that the callback is
  // connected, and that the empty queue was not just a missing handler.
  std::thread([&] { h.w.start_detection.call(); }).join();
  EXPECT_TRUE(h.drain().empty());
  h.w.start_detection.call();
  EXPECT_EQ(h.drain().size(), 1u);
}

// Puts a script named xdg-open in front of the search path, so that a started browser leaves a
// line in a file instead of opening. Starting is asynchronous, hence the polling.
TEST(UiHandlers, OnlyHttpsLinksStartTheBrowser) {
  arwk::testing::TempDataDir bin;
  const fs::path record = bin.path() / "calls.txt";
  // The script appends one line for each argument it gets, so the file shows both how often it ran
  // and exactly what was passed.
  arwk::testing::write_file(bin.path() / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
  // Without the execute bit the path search would pass over this script and could find the
  // system's own xdg-open.
  fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all);
  // getenv returns null when the variable is unset, and a std::string must not be built from null.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.path().string() + ":" + old_path).c_str(), 1);
  Headless h;
  // Each entry fails in its own way: another scheme, nothing after the scheme, the scheme in
  // capitals, or a line break inside the address.
  for (const char* refused : {"http://example.org/", "file:///etc/passwd", "javascript:alert(1)", "https://",
                              "HTTPS://x", "https://a\nb"})
    h.w.open_link.call(refused);
  h.w.open_link.call("https://arrowmark.example/datenschutz");
  std::string calls;
  // Waits up to 400 times 10 ms, about 4 s, and stops at the first sign of output.
  for (int i = 0; i < 400 && calls.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    calls = arwk::testing::read_file(record);
  }
  // A little longer, so that a late line from one of the refused links would still land in the
  // file before the exact comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  calls = arwk::testing::read_file(record);
  EXPECT_EQ(calls, "https://arrowmark.example/datenschutz\n");
  // Folders: only directories of the application's own folders.
  h.w.open_folder.call("/etc");
  // Two refusals come before the accepted folder: one that exists but lies elsewhere, and one that
  // does not exist. Since the accepted one is called last, its line appearing is the signal to
  // stop waiting.
  h.w.open_folder.call((bin.path() / "missing").string());
  fs::create_directory(bin.path() / "report");
  h.w.open_folder.call((bin.path() / "report").string());
  for (int i = 0; i < 400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (arwk::testing::read_file(record).find("report") != std::string::npos) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The folder arrives in its resolved form, so the expected text is resolved too; the two would
  // differ if the temporary folder were reached through a symbolic link.
  EXPECT_EQ(arwk::testing::read_file(record),
            "https://arrowmark.example/datenschutz\n" + fs::canonical(bin.path() / "report").string() + "\n");
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST(UiHandlers, WindowFrame) {
  Headless h;
  h.w.toggle_maximize.call();
  EXPECT_TRUE(h.w.window_maximized.get_untracked());
  h.w.toggle_maximize.call();
  EXPECT_FALSE(h.w.window_maximized.get_untracked());
  // Asks the window itself as well, so that the property and the real state cannot differ
  // unnoticed after the second toggle.
  EXPECT_FALSE(h.w.window_core()->is_maximized());
}

namespace {
// Adds the worker's side to the window. The headless part is declared first because the timer is
// built from its sender and root. The slot and the preview are shared with the timer, so a test
// can change them between two apply calls. last and counter are the publisher's own memory and
// have to survive from one publish to the next.
struct Timer {
  Headless h;
  std::shared_ptr<ViewStateSlot> slot = std::make_shared<ViewStateSlot>();
  std::shared_ptr<PreviewFrame> preview = std::make_shared<PreviewFrame>();
  UiTimer timer{*h.tx, UiWeak(h.root), slot, preview, {}};
  ViewState last;
  std::uint64_t counter = 0;
  void publish(const ViewState& v) { publish_view(v, last, counter, *slot); }
};
}  // namespace

TEST(UiTimer, AppliesOnlyTheNewestVersionOnce) {
  Timer t;
  ViewState v;
  v.status_text = "eins";
  t.publish(v);
  v.status_text = "zwei";
  t.publish(v);
  t.timer.apply_view_state();
  // Two states were published before the first apply; the earlier text is never seen because the
  // slot holds just the newest one.
  EXPECT_EQ(t.h.w.status_text.get_untracked(), "zwei");
  // The first run reports the page, once.
  auto sent = t.h.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::PageChanged>(sent[0]).page, 0);
  // The same version is not applied again.
  t.h.w.status_text.set("vom Nutzer");
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.status_text.get_untracked(), "vom Nutzer");
  EXPECT_TRUE(t.h.drain().empty());
  // No new state is published here: a page change made in the window is reported by the next run
  // all the same. If nothing had been sent, at(0) would throw and fail the test.
  t.h.w.current_page.set(4);
  t.timer.apply_view_state();
  EXPECT_EQ(std::get<cmd::PageChanged>(t.h.drain().at(0)).page, 4);
}

TEST(UiTimer, BusyLockWaitsForTheNextRun) {
  Timer t;
  ViewState v;
  v.hint_text = "h";
  t.publish(v);
  {
    std::lock_guard<std::mutex> held(t.slot->mutex);
    std::thread([&] { t.timer.apply_view_state(); }).join();  // another thread: no-op anyway
    t.timer.apply_view_state();
  }
  // The run that met the held lock changed nothing, and it must not count the version as applied
  // either; otherwise the next run would skip it and the hint would be lost.
  EXPECT_EQ(t.h.w.hint_text.get_untracked(), "");
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.hint_text.get_untracked(), "h");
}

// Parts of a state carry their own key: a revision for the camera controls and for the switches, a
// serial for page requests. A part is applied when its key moves, not when its values differ, so a
// user's change is not overwritten by an unrelated update.
TEST(UiTimer, GroupsAndRequestsByTheirKeys) {
  Timer t;
  ViewState v;
  v.requested_page = 3;  // serial 0: never a page change
  v.camera_controls_revision = 1;
  v.camera_index = 2;
  v.rotation_index = 1;
  // The third number is the current value: -6 is what the slider shows below.
  v.exposure = ControlRange{-13, 0, -6};
  v.switches_revision = 1;
  v.surround_enabled = true;
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.current_page.get_untracked(), 0);
  EXPECT_EQ(t.h.w.camera_index.get_untracked(), 2);
  EXPECT_TRUE(t.h.w.exposure_available.get_untracked());
  EXPECT_EQ(t.h.w.exposure_value.get_untracked(), -6.0f);
  EXPECT_TRUE(t.h.w.surround_enabled.get_untracked());
  // Same revisions, other values: not re-applied.
  v.camera_index = 5;
  v.surround_enabled = false;
  // The status text makes this a different state while both revisions stay at 1, so the run has
  // something to apply yet must leave the camera at 2 and the switch on.
  v.status_text = "x";
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.camera_index.get_untracked(), 2);
  EXPECT_TRUE(t.h.w.surround_enabled.get_untracked());
  // A page request applies; the same serial after the user moved on does not.
  v.page_request_serial = 1;
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.current_page.get_untracked(), 3);
  // Plays the user leaving page 3. The next state still asks for page 3 under serial 1, which has
  // already been served, so the window stays on page 0.
  t.h.w.current_page.set(0);
  v.status_text = "y";
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.current_page.get_untracked(), 0);
  // The requested page is still 3; the new serial alone makes it a fresh request.
  v.page_request_serial = 2;
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.current_page.get_untracked(), 3);
}

TEST(UiTimer, ListsRebuiltOnlyWhenChanged) {
  Timer t;
  ViewState v;
  v.setup_check_rows = {{"Licht", "Belichtung 7.8 ms", "", 0}};
  v.turn_darts = {{"T20", 60, false}};
  t.publish(v);
  t.timer.apply_view_state();
  // Keeps the model handle itself, not its rows, so the comparison further down can tell an
  // untouched list from one rebuilt with equal content.
  const ui::ModelRc rows = t.h.w.setup_check_rows.get_untracked();
  auto darts = ui::model_rows<ui::TurnDart>(t.h.w.turn_darts.get_untracked());
  ASSERT_EQ(darts.size(), 1u);
  EXPECT_EQ(darts[0].text, "T20");
  // The number is not in the published state; it is the dart's place in the turn, counted from 1.
  EXPECT_EQ(darts[0].number, 1);
  v.turn_darts.push_back({"S1", 1, true});
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.setup_check_rows.get_untracked(), rows);
  EXPECT_EQ(ui::model_rows<ui::TurnDart>(t.h.w.turn_darts.get_untracked()).size(), 2u);
  v.manual_points = {{0.1f, 0.2f}};
  t.publish(v);
  t.timer.apply_view_state();
  auto pts = ui::model_rows<ui::ManualPoint>(t.h.w.manual_points.get_untracked());
  ASSERT_EQ(pts.size(), 1u);
  // The label comes from the point's position in the list, since the state holds only coordinates.
  EXPECT_EQ(pts[0].label, "20/1");
}

TEST(UiTimer, PreviewShownClearedOnce) {
  Timer t;
  {
    std::lock_guard<std::mutex> l(t.preview->mutex);
    t.preview->width = 4;
    t.preview->height = 2;
    // Four columns, two rows and four bytes per pixel make 32 bytes; the aspect below is 4 / 2 =
    // 2. No view state is published in this test, so the preview has to be applied independently
    // of one.
    t.preview->pixels.assign(4 * 2 * 4, 200);
    t.preview->serial = 1;
  }
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.camera_image.get_untracked().width(), 4);
  EXPECT_FLOAT_EQ(t.h.w.camera_aspect.get_untracked(), 2.0f);
  {
    std::lock_guard<std::mutex> l(t.preview->mutex);
    t.preview->no_image = true;
  }
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.camera_image.get_untracked().width(), 0);
  // A marker one pixel wide. If the flag cleared the image on every run, the width would fall back
  // to 0; clearing again would also cost a redraw each time.
  t.h.w.camera_image.set(ui::Image::from_rgba(1, 1, std::vector<std::uint8_t>(4, 1).data()));
  t.timer.apply_view_state();  // cleared once, not again while the flag stays
  EXPECT_EQ(t.h.w.camera_image.get_untracked().width(), 1);
  {
    std::lock_guard<std::mutex> l(t.preview->mutex);
    t.preview->no_image = false;
    t.preview->width = 3;
    // A height of 0 must not end up as a divisor: the aspect falls back to 16 / 9 = 1.7777778.
    t.preview->height = 0;
    t.preview->serial = 2;
  }
  t.timer.apply_view_state();
  EXPECT_FLOAT_EQ(t.h.w.camera_aspect.get_untracked(), 1.7777778f);
}

TEST(UiTimer, ShotFileLayout) {
  arwk::testing::TempDataDir dir;
  Timer t;
  ViewState v;
  v.screenshot_path = (dir.path() / "shot.rgba").string();
  v.screenshot_serial = 1;
  t.publish(v);
  t.timer.apply_view_state();
  const std::string bytes = arwk::testing::read_file(dir.path() / "shot.rgba");
  // Guards the header reads below, which index the first eight bytes.
  ASSERT_GE(bytes.size(), 8u);
  // Reads four bytes, lowest first: 40 01 00 00 in hex gives 0x140 = 320. The step through
  // unsigned char is needed because a plain char may be signed, and a byte such as 0xC8 would then
  // spread ones over the upper bits.
  auto u32 = [&](size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  const std::uint32_t w = u32(0), h = u32(4);
  EXPECT_GT(w, 0u);
  EXPECT_GT(h, 0u);
  // The file is an eight-byte header followed by four bytes per pixel with no padding: 320 by 200
  // would give 8 + 256000 = 256008. The cast makes the product run in size_t.
  EXPECT_EQ(bytes.size(), 8u + static_cast<size_t>(w) * h * 4);
}

TEST(UiTimer, WorkerPublishesWhileTheUiApplies) {
  Timer t;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    ViewState v;
    // The worker keeps its own last and counter, because publishing happens on this thread alone
    // and the fixture's pair is not needed.
    ViewState last;
    std::uint64_t counter = 0;
    for (int i = 0; i < 2000; ++i) {
      v.status_text = "s" + std::to_string(i);
      v.round_number = i;
      publish_view(v, last, counter, *t.slot);
      std::lock_guard<std::mutex> l(t.preview->mutex);
      t.preview->width = 2;
      t.preview->height = 2;
      // Two by two pixels of four bytes. The cast wraps, so iteration 256 fills with 0 again.
      t.preview->pixels.assign(16, static_cast<std::uint8_t>(i));
      t.preview->serial = static_cast<std::uint64_t>(i + 1);
    }
    stop = true;
  });
  while (!stop) t.timer.apply_view_state();
  worker.join();
  // The final state may have been published after the loop's last run, or that run may have met a
  // busy lock. With the worker joined, one more run is certain to see state 1999.
  t.timer.apply_view_state();
  EXPECT_EQ(t.h.w.status_text.get_untracked(), "s1999");
  EXPECT_EQ(t.h.w.round_number.get_untracked(), 1999);
}

// What the user did on the settings page or in a dialog holds until the worker's state
// says something new about it: a switch until the switches' revision moves, an answered
// dialog until the dialog part changes.
TEST(UiTimer, AUserFlipAndAnAnsweredDialogHoldAgainstStaleSnapshots) {
  Timer t;
  ViewState v;
  v.switches_revision = 1;
  v.dialog = {"Diagnose-Berichte erlauben?", "Kamerabilder ...", "Zustimmen", "Nicht jetzt", true, true};
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_TRUE(t.h.w.dialog_visible.get_untracked());
  t.h.w.surround_enabled.set(true);  // the row's click, through its two-way link
  t.h.w.answer_dialog.call(true);
  EXPECT_FALSE(t.h.w.dialog_visible.get_untracked());
  // A new state that still carries the switch as off and the same dialog, as a worker would send
  // before it has handled the two user actions.
  v.status_text = "noch vor dem Befehl";
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_TRUE(t.h.w.surround_enabled.get_untracked());
  EXPECT_FALSE(t.h.w.dialog_visible.get_untracked());
  // The worker's answer: the switch as it stored it; a new dialog shows again.
  v.switches_revision = 2;
  v.surround_enabled = false;
  // The title alone differs; the dialog's other fields stay as they were, and that is enough for
  // it to appear again.
  v.dialog.title = "Update verf\xC3\xBCgbar";
  t.publish(v);
  t.timer.apply_view_state();
  EXPECT_FALSE(t.h.w.surround_enabled.get_untracked());
  EXPECT_TRUE(t.h.w.dialog_visible.get_untracked());
}
