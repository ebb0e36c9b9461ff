// The whole road, headless: the fake cloud server as a program, the program signed in by a
// stored session, a rendered darts video as its camera, calibration, acceptance and play;
// the throws and take-outs arrive on the server's board socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::string_literals;
using arwk::testing::read_file;

namespace {

const fs::path kBin = ARWK_BIN_DIR;

// How many times slower than a plain build this build runs the program. A sanitizer build
// reads the test video that much slower and plays that much longer, so that its engine sees
// each rendered dart in about as many frames as a plain build does; ARWK_TEST_SLOWDOWN (1 to
// 30) sets it. A plain build reads the video at its own rate.
#if defined(__SANITIZE_THREAD__)
constexpr double kBuildSlowdown = 10.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kBuildSlowdown = 5.0;
#else
constexpr double kBuildSlowdown = 1.0;
#endif

double slowdown() {
  if (const char* text = std::getenv("ARWK_TEST_SLOWDOWN")) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end != text && *end == '\0' && v >= 1.0 && v <= 30.0) return v;
  }
  return kBuildSlowdown;
}

class Folder {
 public:
  Folder() {
    std::string t = (fs::temp_directory_path() / "arwk-e2e-XXXXXX").string();
    EXPECT_NE(::mkdtemp(t.data()), nullptr);
    path_ = t;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Starts exe with args and the environment changes; stdout and stderr go to out.
pid_t spawn(const fs::path& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& out) {
  pid_t pid = ::fork();
  if (pid == 0) {
    FILE* f = std::fopen(out.c_str(), "wb");
    if (f) {
      ::dup2(::fileno(f), 1);
      ::dup2(::fileno(f), 2);
    }
    for (const auto& e : env) {
      const auto eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status, or -1 after the timeout (the child is killed then).
int wait_exit(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct TruthDart {
  std::string field;
  double x = 0, y = 0;
};

// The nearest rendered dart to a board point, and its distance in mm.
std::pair<const TruthDart*, double> nearest(const std::vector<TruthDart>& truth, double x, double y) {
  const TruthDart* best = nullptr;
  double d = 1e9;
  for (const auto& t : truth) {
    const double e = std::hypot(t.x - x, t.y - y);
    if (e < d) d = e, best = &t;
  }
  return {best, d};
}

// The engine ids of the "throw N: F (id)" lines, in order.
std::vector<std::string> logged_throws(const std::string& log) {
  std::vector<std::string> ids;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" throw ");
    if (at == std::string::npos || at + 7 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at + 7])))
      continue;
    const auto open = line.rfind('('), close = line.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
      ids.push_back(line.substr(open + 1, close - open - 1));
  }
  return ids;
}

TEST(EndToEnd, DartsVideoThroughTheFakeServer) {
  Folder dir;
  const fs::path data = dir.path() / "data", video_dir = dir.path() / "video";
  fs::create_directories(data);
  arwk::testing::write_file(data / "session.txt", "stored-token\n");

  // The video and its truth, written by the scene tool.
  // The video is recorded at 30 frames a second; a slow build reads it at `fps` and every
  // wait and play time below is stretched by `k`.
  const int fps = std::max(1, static_cast<int>(std::lround(30.0 / slowdown())));
  const double k = 30.0 / fps;
  const auto seconds = [&](double s) { return std::chrono::seconds(static_cast<long>(std::ceil(s * k))); };
  pid_t scene = spawn(kBin / "arwk-scene", {"--sequence", "darts", "--out", video_dir.string(), "--format", "avi"}, {},
                      dir.path() / "scene.txt");
  ASSERT_EQ(wait_exit(scene, seconds(300)), 0) << read_file(dir.path() / "scene.txt");
  const json truth = json::parse(read_file(video_dir / "truth.json"));
  std::vector<TruthDart> darts;
  for (const auto& d : truth["darts"])
    darts.push_back({d["field"].get<std::string>(), d["tip_mm"][0].get<double>(), d["tip_mm"][1].get<double>()});
  ASSERT_EQ(darts.size(), 3u);

  const fs::path board_log = dir.path() / "board.jsonl", ready = dir.path() / "ready.txt";
  pid_t server = spawn(kBin / "arwk-fake-cloud",
                       {"--dir", (dir.path() / "pki").string(), "--board", board_log.string(), "--ready", ready.string()},
                       {}, dir.path() / "server.txt");
  ASSERT_GT(server, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop_server{server};
  const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(ready) && std::chrono::steady_clock::now() < ready_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::istringstream lines(read_file(ready));
  std::string host, ca;
  std::getline(lines, host);
  std::getline(lines, ca);
  ASSERT_FALSE(host.empty()) << read_file(dir.path() / "server.txt");

  // Accepting the calibration starts the detection ("start" then changes nothing); 405
  // frames of the video follow (about three passes, 13.5 s at its own rate). Stopping and
  // starting again closes the open turn; 60 frames later the window shot and the close.
  // Calibrated three times: a calibration that ends without a review under load (the log
  // says why) does not stop the run. A slow build reads the video slower: the waits for
  // frames keep what is played, the bounds of every wait are stretched by k.
  const auto bound = [&](double s) { return std::to_string(std::lround(s * k)); };
  const std::string actions = "0:wait=Setup,"s + bound(120) + ";0.5:calibrate;1:wait=Review," + bound(30) +
                              ";1.2:calibrate;1.3:wait=Review," + bound(30) + ";1.5:calibrate;2:wait=Review," +
                              bound(120) + ";2.5:accept;3:wait=Playing," + bound(120) +
                              ";3.5:start;3.5:frames=405," + bound(120) + ";3.5:stop;4:start;4.5:wait=Playing," +
                              bound(120) + ";4.5:frames=60," + bound(30) + ";4.5:shot=" +
                              (dir.path() / "shot.rgba").string() + ";5:close";
  std::vector<std::string> args{"--test-offscreen", "--test-video", (video_dir / "darts.avi").string(), "--test-actions",
                                actions};
  if (fps != 30) args.insert(args.end(), {"--test-fps", std::to_string(fps)});
  pid_t app = spawn(kBin / "arrowmark-brisk", args,
                    {"ARWK_DEV=1", "ARWK_DATA_DIR=" + data.string(), "ARWK_DOCUMENTS_DIR=" + dir.path().string(),
                     "ARWK_CLOUD_HOST=" + host, "ARWK_CLOUD_CA_FILE=" + ca},
                    dir.path() / "app.txt");
  const int code = wait_exit(app, seconds(400));
  const std::string log = read_file(data / "app.log");
  ASSERT_EQ(code, 0) << read_file(dir.path() / "app.txt") << log;
  ASSERT_NE(log.find("armed (1)"), std::string::npos) << log;
  ASSERT_NE(log.find("armed (2)"), std::string::npos) << log;

  const json settings = json::parse(read_file(data / "settings.json"));
  ASSERT_TRUE(settings["calibration"].is_object()) << settings.dump();
  EXPECT_TRUE(settings["calibration"]["board_to_image"].is_array());
  ASSERT_TRUE(settings["setup_check"].is_object()) << settings.dump();
  EXPECT_TRUE(settings["setup_check"]["verdict"].is_string());
  EXPECT_TRUE(settings["setup_check"]["items"].is_array());

  // The transport messages as the server first received them.
  std::vector<json> messages;
  std::set<std::string> transport_ids;
  std::istringstream board(read_file(board_log));
  for (std::string line; std::getline(board, line);) {
    const json m = json::parse(line, nullptr, false)["message"];
    if (m.is_object() && m.contains("transportId") && transport_ids.insert(m["transportId"].get<std::string>()).second)
      messages.push_back(m);
  }
  std::vector<std::string> served_ids;
  std::size_t dart_in_turn = 0, fields_right = 0, throws = 0, takeouts_finished = 0;
  std::optional<std::string> open_takeout;
  std::set<std::string> finished_ids;
  std::string sequence;  // e.g. "T20 S10 S11 | S11 |"
  // The turns between finished take-outs: each throw's arm (its engine id's first part) and
  // the rendered dart it names (-1: none within 10 mm or another field).
  std::vector<std::vector<std::pair<std::string, int>>> turns(1);
  for (const json& m : messages) {
    EXPECT_EQ(m["gameSessionId"], "g1");
    EXPECT_EQ(m["turnId"], "t1");
    const json& d = m["data"];
    if (m["kind"] == "arwk.throw") {
      ++throws;
      EXPECT_FALSE(open_takeout) << "a throw inside a take-out: " << m.dump();
      EXPECT_EQ(d["dartNumber"], ++dart_in_turn) << m.dump();
      served_ids.push_back(d["engineId"].get<std::string>());
      const double x = d["board_xy_mm"][0].get<double>(), y = d["board_xy_mm"][1].get<double>();
      const auto [dart, mm] = nearest(darts, x, y);
      EXPECT_LT(mm, 10.0) << "no rendered dart near " << m.dump();
      const bool right = mm < 10.0 && d["segment"] == dart->field;
      if (right) ++fields_right;
      sequence += d["segment"].get<std::string>() + " ";
      const std::string engine_id = d["engineId"].get<std::string>();
      turns.back().emplace_back(engine_id.substr(0, engine_id.find(':')),
                                right ? static_cast<int>(dart - darts.data()) : -1);
    } else {
      ASSERT_EQ(m["kind"], "arwk.takeout") << m.dump();
      const std::string id = d["takeoutId"].get<std::string>();
      if (d["event"] == "started") {
        EXPECT_FALSE(open_takeout);
        open_takeout = id;
      } else {
        ASSERT_EQ(d["event"], "finished");
        if (open_takeout) { EXPECT_EQ(*open_takeout, id); }
        EXPECT_TRUE(finished_ids.insert(id).second) << id;
        open_takeout.reset();
        dart_in_turn = 0;
        ++takeouts_finished;
        sequence += "| ";
        turns.emplace_back();
      }
    }
  }
  // Every counted throw reached the server, in order (the last one may still wait at the close).
  const std::vector<std::string> counted = logged_throws(log);
  ASSERT_LE(served_ids.size(), counted.size());
  EXPECT_TRUE(std::equal(served_ids.begin(), served_ids.end(), counted.begin()));
  EXPECT_GE(served_ids.size() + 1, counted.size());
  ASSERT_GE(throws, 1u);
  EXPECT_GE(fields_right, 1u);
  // The engine's own take-outs depend on where in the looping video it was armed; the
  // re-arm closes the turn in any case.
  EXPECT_GE(takeouts_finished, 1u);
  // A pull still under way at the close stays open (nothing finishes it before the next arm);
  // a throw inside it fails above.

  // One throw per dart rendered while armed, in order, each on its rendered field, and one
  // take-out per pull: within an arm every turn is the video's pass (T20 S10 S11), except
  // that the first starts where the arm found the loop (the darts already in the board are
  // no throws) and the last ends at the re-arm or the close.
  std::map<std::string, std::vector<std::vector<int>>> by_arm;
  std::vector<std::string> arm_order;
  std::size_t passes = 0;
  for (std::size_t t = 0; t < turns.size(); ++t) {
    if (turns[t].empty()) {
      // A take-out with no throw before it ends no turn, except before the first throw.
      EXPECT_TRUE(t == 0 || t + 1 == turns.size()) << "a take-out without a throw: " << sequence;
      continue;
    }
    const std::string& arm = turns[t].front().first;
    if (!by_arm.count(arm)) arm_order.push_back(arm);
    std::vector<int> order;
    for (const auto& [a, dart] : turns[t]) {
      EXPECT_EQ(a, arm) << "a turn across a re-arm: " << sequence;
      order.push_back(dart);
    }
    by_arm[arm].push_back(order);
  }
  for (const std::string& arm : arm_order) {
    const auto& arm_turns = by_arm[arm];
    for (std::size_t t = 0; t < arm_turns.size(); ++t) {
      const std::vector<int>& order = arm_turns[t];
      for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_GE(order[k], 0) << "a throw off its rendered field: " << sequence;
        if (k > 0) { EXPECT_EQ(order[k], order[k - 1] + 1) << "a rendered dart missed or repeated: " << sequence; }
      }
      if (t > 0) { EXPECT_EQ(order.front(), 0) << "a turn that does not start with the pass: " << sequence; }
      if (t + 1 < arm_turns.size()) { EXPECT_EQ(order.back(), 2) << "a turn cut short by a take-out: " << sequence; }
      if (order.size() == darts.size() && order.front() == 0 && order.back() == 2) ++passes;
    }
  }
  // About three passes are armed on an idle machine; under load the video plays slower, so
  // the whole passes are a figure, not a floor.
  // Three darts a pass of the video; the figure for the notes.
  std::cout << "end to end: " << throws << " throws served (" << fields_right << " with the rendered field), "
            << takeouts_finished << " take-outs finished, " << passes << " whole passes: " << sequence << "\n";
  RecordProperty("throws", static_cast<int>(throws));
  RecordProperty("fields_right", static_cast<int>(fields_right));
  RecordProperty("takeouts_finished", static_cast<int>(takeouts_finished));
  RecordProperty("whole_passes", static_cast<int>(passes));
}

}  // namespace
