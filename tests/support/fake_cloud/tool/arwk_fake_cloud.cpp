// The fake cloud server as a program, for end-to-end runs of the application:
//   arwk-fake-cloud [--port N] [--dir DIR] [--routes FILE] [--board LOG] [--ready FILE]
// FILE is a JSON object from path to {"status": n, "body": value, "delay_ms": n}.
// Without it, "/api/login" and "/api/heartbeat" accept every account. With --board, "/ws/board"
// grants the board link, answers context requests with game "g1", turn "t1", acknowledges every
// transport message and appends each message received to LOG, one JSON line each. --ready
// writes the host and the CA file's path (two lines) to FILE once the server listens.
// Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "board_server.h"
#include "fake_cloud.h"

namespace {

using nlohmann::json;

fake_cloud::Reply json_reply(unsigned status, const json& body) {
  fake_cloud::Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

json account(const std::string& name) { return json{{"id", "1"}, {"status", "active"}, {"username", name}}; }

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::string dir = "fake-cloud";
  std::string routes_file, board_log, ready_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (arg == "--routes" && i + 1 < argc) routes_file = argv[++i];
    else if (arg == "--board" && i + 1 < argc) board_log = argv[++i];
    else if (arg == "--ready" && i + 1 < argc) ready_file = argv[++i];
    else {
      std::cerr << "usage: arwk-fake-cloud [--port N] [--dir DIR] [--routes FILE] [--board LOG] [--ready FILE]\n";
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  fake_cloud::Server server(dir);
  std::atomic<int> token_serial{0};
  server.route("/api/login", [&](const fake_cloud::Request& request) {
    json body = json::parse(request.body, nullptr, false);
    std::string name = body.is_object() && body.value("username", json()).is_string() ? body["username"].get<std::string>() : "";
    return json_reply(200, json{{"token", "fake-token-" + std::to_string(++token_serial)}, {"user", account(name)}});
  });
  server.route("/api/heartbeat", [&](const fake_cloud::Request&) {
    return json_reply(200, json{{"session_token", "fake-token-" + std::to_string(++token_serial)},
                                {"user", account("fake")}});
  });
  if (!routes_file.empty()) {
    std::ifstream in(routes_file);
    json routes = json::parse(in, nullptr, false);
    if (!routes.is_object()) {
      std::cerr << "arwk-fake-cloud: " << routes_file << " is no JSON object\n";
      return 2;
    }
    for (const auto& [path, spec] : routes.items()) {
      fake_cloud::Reply reply = json_reply(spec.value("status", 200u), spec.value("body", json::object()));
      reply.delay_ms = spec.value("delay_ms", 0);
      server.route(path, reply);
    }
  }
  cloud_test::BoardServer board;
  std::ofstream board_out;
  std::mutex board_mutex;
  if (!board_log.empty()) {
    board_out.open(board_log, std::ios::app);
    if (!board_out) {
      std::cerr << "arwk-fake-cloud: cannot write " << board_log << "\n";
      return 2;
    }
    board.on_received = [&](int connection, const json& message) {
      std::lock_guard<std::mutex> lock(board_mutex);
      board_out << json{{"connection", connection}, {"message", message}}.dump() << std::endl;
    };
    board.install(server);
  }
  server.start(port);
  if (!ready_file.empty()) {
    const std::string part = ready_file + ".part";
    {
      std::ofstream out(part);
      out << server.host() << "\n" << server.ca_file().string() << "\n";
    }
    std::rename(part.c_str(), ready_file.c_str());
  }
  std::cout << "fake cloud on " << server.host() << ", CA " << server.ca_file().string() << std::endl;
  int signal = 0;
  sigwait(&signals, &signal);
  server.stop();
  for (const auto& request : server.requests()) std::cout << request.method << " " << request.target << "\n";
  return 0;
}
