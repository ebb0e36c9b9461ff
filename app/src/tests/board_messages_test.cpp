// Messages from the server on the board socket, as tables: the grant, state requests, remote
// board commands with their stored results, settings, the game context, acknowledgements
// and the media commands that wait for the grant.
#include "board_link_fixture.h"
#include "protocol.h"

namespace {

using namespace arwk;
using nlohmann::json;
using cloud_test::BoardLinkTest;
using cloud_test::BoardServer;

// Hands server messages straight to cloud::ws_dispatch on the test's own thread, then compares the
// worker, the shared state and the recording media channel with what the table expects. Replies
// travel over the real socket to the fake board server, so a test calls settle() before it reads
// the server's record. The shared state is read under state->mutex in short scopes that end before
// the next dispatch.
class BoardMessages : public BoardLinkTest {
 protected:
  // Sends a marker and waits until the server has it: everything sent before has arrived.
  void settle() {
    // A new number for each call keeps a second settle() in the same test from being satisfied by
    // the marker of the first.
    ++markers_;
    cloud::ws_send_or_report(*worker, json{{"type", "marker"}, {"n", markers_}});
    // An ASSERT in a helper leaves only the helper: after a time-out the test records the failure
    // but carries on with its next line.
    ASSERT_TRUE(BoardServer::wait_for(
        [&] {
          // Only the newest marker counts. The socket keeps the order of messages, so once this
          // number is there, everything sent earlier has been recorded too.
          auto got = board.of_type("marker");
          return !got.empty() && got.back()["n"] == markers_;
        },
        std::chrono::seconds(10)));
  }
  // Returns the stored replies in order of arrival, without the type they were selected by.
  // Comparing whole objects then also catches a field too many.
  std::vector<json> results() {
    std::vector<json> out;
    for (auto m : board.of_type("board_command_result")) {
      m.erase("type");
      out.push_back(m);
    }
    return out;
  }
  int markers_ = 0;
};

// The single accepted row stands last, so one media hello after the loop also proves that no
// refused row started the media channel.
TEST_F(BoardMessages, GrantAndRefusalTexts) {
  const std::string not_granted = "Cloud hat Arrowmark Brisk für dieses Konto noch nicht freigegeben";
  const std::string too_old =
      "Arrowmark Brisk ist auf dem Server noch nicht freigeschaltet oder zu alt – bitte Update installieren";
  struct Case {
    json message;
    std::string error;
  };
  // The version must be the integer 1: the table refuses 2, the floating-point 1.0 and the string
  // "1". The grant must be a non-empty string. For auth_error both version reasons share one text,
  // an unknown reason is shown as received ("SOMETHING"), and a missing or non-string reason
  // becomes "abgelehnt".
  const Case cases[] = {
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":2,"boardTransportGrant":"g"})"), not_granted},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":1.0,"boardTransportGrant":"g"})"), not_granted},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":"1","boardTransportGrant":"g"})"), not_granted},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":1,"boardTransportGrant":""})"), not_granted},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":1,"boardTransportGrant":7})"), not_granted},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":1})"), not_granted},
      {json::parse(R"({"type":"auth_error","reason":"WEBCAM_VERSION_TOO_OLD"})"), "Cloud-Freigabe: " + too_old},
      {json::parse(R"({"type":"auth_error","reason":"DESKTOP_VERSION_TOO_OLD"})"), "Cloud-Freigabe: " + too_old},
      {json::parse(R"({"type":"auth_error","reason":"USER_NOT_IN_PILOT"})"),
       "Cloud-Freigabe: Dieses Konto ist für die Board-Übertragung noch nicht freigeschaltet"},
      {json::parse(R"({"type":"auth_error","reason":"SOMETHING"})"), "Cloud-Freigabe: SOMETHING"},
      {json::parse(R"({"type":"auth_error"})"), "Cloud-Freigabe: abgelehnt"},
      {json::parse(R"({"type":"auth_error","reason":5})"), "Cloud-Freigabe: abgelehnt"},
      {json::parse(R"({"type":"auth_ok","boardTransportVersion":1,"boardTransportGrant":"g"})"), ""},
  };
  for (const auto& c : cases) {
    auto handled = cloud::ws_dispatch(*worker, c.message);
    // The error is read for the accepted row as well, where it has to be the empty string.
    EXPECT_EQ(handled.error(), c.error) << c.message.dump();
    EXPECT_EQ(worker->authenticated, c.error.empty()) << c.message.dump();
  }
  ASSERT_EQ(media->hellos.size(), 1u);
  // The grant out of auth_ok is passed on to the media channel together with the session token.
  EXPECT_EQ(media->hellos[0]["transportGrant"], "g");
  EXPECT_EQ(media->hellos[0]["token"], "tok");

  // Granted on a live socket: linked, context requested, the media channel started.
  worker->authenticated = false;
  board.grant = true;
  // With the flag cleared by hand, this has to go through a new grant. The second hello carries
  // the server's "grant-1" and not the "g" dispatched above.
  link();
  EXPECT_EQ(media->hellos.size(), 2u);
  EXPECT_EQ(media->hellos[1]["transportGrant"], "grant-1");
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_TRUE(state->linked);
  EXPECT_TRUE(state->web_game);
  EXPECT_EQ(state->status, "Mit Web-Spiel verbunden");
}

TEST_F(BoardMessages, StateRequestsSettingsAndContext) {
  // The fake server withholds its grant, so the test alone decides which messages come before it
  // and which after.
  board.grant = false;
  ASSERT_TRUE(pass_until([&] { return worker->socket != nullptr; }));
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Different contents for the two documents show that each request is answered from its own
    // one.
    state->state_json = {{"phase", 5}};
    state->cam_state_json = {{"fps", 30}};
  }
  // Before the grant only the settings count.
  for (const char* text : {R"({"type":"get_state"})", R"({"type":"set_miss_surround","enabled":true})",
                           R"({"type":"set_diagnostic_reports","enabled":"yes"})",
                           R"({"type":"board_transport_context","gameSessionId":"g","turnId":"t"})",
                           R"({"type":"engine_start","requestId":"x","expiresAt":1})"}) {
    // A message that is not allowed yet still counts as handled: dispatch returns success and the
    // message has no effect. The value "yes" is not a boolean, so that setting is dropped even
    // though settings are accepted at this point.
    ASSERT_TRUE(cloud::ws_dispatch(*worker, json::parse(text)));
  }
  ASSERT_TRUE(cloud::ws_dispatch(*worker, json::parse(R"({"type":"auth_ok","boardTransportVersion":1,
                                                          "boardTransportGrant":"g"})")));
  for (const char* text : {R"({"type":"get_state"})", R"({"type":"get_cam_state"})", R"({"type":"unknown"})",
                           R"([1,2])", R"({"type":"set_diagnostic_reports","enabled":false})"}) {
    // Neither an unknown type nor a JSON array may fail the dispatch.
    ASSERT_TRUE(cloud::ws_dispatch(*worker, json::parse(text)));
  }
  settle();
  // get_state was dispatched twice but is answered once: the request before the grant is dropped,
  // not kept for later.
  EXPECT_EQ(board.of_type("state"), (std::vector<json>{json::parse(R"({"data":{"phase":5},"type":"state"})")}));
  EXPECT_EQ(board.of_type("cam_state"), (std::vector<json>{json::parse(R"({"data":{"fps":30},"type":"cam_state"})")}));
  // The engine_start from before the grant gets no reply at all, not even a failed one.
  EXPECT_TRUE(results().empty());
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // One setting came before the grant and one after it, kept in order of arrival. The "yes"
    // message left no entry, otherwise there would be three.
    ASSERT_EQ(state->remote_settings.size(), 2u);
    EXPECT_EQ(state->remote_settings[0].name, "set_miss_surround");
    EXPECT_TRUE(state->remote_settings[0].enabled);
    EXPECT_EQ(state->remote_settings[1].name, "set_diagnostic_reports");
    EXPECT_FALSE(state->remote_settings[1].enabled);
    EXPECT_FALSE(state->transport_context.has_value());
    EXPECT_EQ(state->status, "Angemeldet · warte auf Web-Spiel");
  }
  EXPECT_FALSE(worker->context_received);

  // The game context: a null game session means no web game; the context is stored as sent.
  struct Case {
    const char* message;
    bool web_game;
    const char* status;
  };
  // A missing gameSessionId counts like null. The turnId may be a string or a number and keeps its
  // type.
  const Case contexts[] = {
      {R"({"type":"board_transport_context","gameSessionId":null,"turnId":"t1"})", false,
       "Angemeldet · warte auf Web-Spiel"},
      {R"({"type":"board_transport_context","gameSessionId":"g7","turnId":17})", true, "Mit Web-Spiel verbunden"},
      {R"({"type":"board_transport_context"})", false, "Angemeldet · warte auf Web-Spiel"},
  };
  for (const auto& c : contexts) {
    // Moving the clock gives each row its own arrival time, so a time left over from the previous
    // row would fail the comparison below.
    clocks().advance_ms(100);
    ASSERT_TRUE(cloud::ws_dispatch(*worker, json::parse(c.message)));
    EXPECT_TRUE(worker->context_received);
    std::lock_guard<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->transport_context.has_value());
    const auto& context = *state->transport_context;
    json sent = json::parse(c.message);
    // The message carries neither owner nor board; both come from the signed-in link.
    EXPECT_EQ(context.owner, "u1");
    EXPECT_EQ(context.board, "B1");
    // The default json() is null, so an absent field is expected to be stored as null.
    EXPECT_EQ(context.game_session_id, sent.value("gameSessionId", json()));
    EXPECT_EQ(context.turn_id, sent.value("turnId", json()));
    EXPECT_EQ(context.arrived_s, app_clock::steady_seconds());
    EXPECT_TRUE(state->linked);
    EXPECT_EQ(state->web_game, c.web_game) << c.message;
    EXPECT_EQ(state->status, c.status) << c.message;
  }
}

// The rows of the table build on each other: an accepted request id stays on record, and later
// rows repeat it. Moving a row changes the replies expected after it.
TEST_F(BoardMessages, RemoteBoardCommands) {
  link();
  // All expiry times are offsets from this one reading. The rows at now + 1 and now + 120'001 are
  // exact to the millisecond, so they hold only while protocol::unix_time_ms() stands still.
  const std::uint64_t now = protocol::unix_time_ms();
  // 40 + 20 + 20 characters give the longest id that is accepted, made of letters, hyphens and
  // digits. The table refuses 81 characters, and also the underscore in "a_b".
  const std::string id80 = std::string(40, 'a') + std::string(20, '-') + "0123456789ABCDEFGHIJ";
  ASSERT_EQ(id80.size(), 80u);
  auto command = [](const std::string& type, json fields) {
    fields["type"] = type;
    return fields;
  };
  auto result = [](const std::string& id, const std::string& action, const std::string& status,
                   const std::string& message) {
    return json{{"action", action}, {"message", message}, {"requestId", id}, {"status", status}};
  };
  const std::string interrupted = "Ausführung unterbrochen. Boardstatus prüfen und bei Bedarf neu auslösen.";
  struct Case {
    json message;
    json reply;
  };
  // A refused id is answered with the full type ("engine_stop") and the id as sent, or an empty id
  // if it was not a string; later replies use the short action ("stop"). expiresAt must be an
  // integer after now and at most 120'000 ms ahead: now fails, now + 1 and now + 120'000 pass, now
  // + 120'001 fails, as do strings, fractions and negative numbers. Reset and calibrate need
  // emptyConfirmed to be the boolean true.
  const std::vector<Case> cases = {
      {command("engine_start", {{"requestId", "a_b"}, {"expiresAt", now + 1000}}),
       result("a_b", "engine_start", "failed", "REQUEST_ID_REQUIRED")},
      {command("engine_start", {{"requestId", std::string(81, 'a')}, {"expiresAt", now + 1000}}),
       result(std::string(81, 'a'), "engine_start", "failed", "REQUEST_ID_REQUIRED")},
      {command("engine_stop", {{"expiresAt", now + 1000}}), result("", "engine_stop", "failed", "REQUEST_ID_REQUIRED")},
      {command("engine_stop", {{"requestId", 42}, {"expiresAt", now + 1000}}),
       result("", "engine_stop", "failed", "REQUEST_ID_REQUIRED")},
      {command("engine_stop", {{"requestId", ""}, {"expiresAt", now + 1000}}),
       result("", "engine_stop", "failed", "REQUEST_ID_REQUIRED")},
      {command("engine_start", {{"requestId", id80}, {"expiresAt", now + 120'000}}),
       result(id80, "start", "accepted", "Am Board empfangen")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", now}}),
       result("s1", "stop", "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", now + 120'001}}),
       result("s1", "stop", "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", std::to_string(now + 1000)}}),
       result("s1", "stop", "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", static_cast<double>(now) + 1000.5}}),
       result("s1", "stop", "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", -5}}),
       result("s1", "stop", "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH")},
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", now + 1}}),
       result("s1", "stop", "accepted", "Am Board empfangen")},
      {command("engine_reset", {{"requestId", "r1"}, {"expiresAt", now + 1000}, {"emptyConfirmed", false}}),
       result("r1", "reset", "failed", "EMPTY_BOARD_CONFIRMATION_REQUIRED")},
      {command("engine_calibrate", {{"requestId", "c1"}, {"expiresAt", now + 1000}, {"emptyConfirmed", "true"}}),
       result("c1", "calibrate", "failed", "EMPTY_BOARD_CONFIRMATION_REQUIRED")},
      {command("engine_calibrate", {{"requestId", "c1"}, {"expiresAt", now + 1000}, {"emptyConfirmed", true}}),
       result("c1", "calibrate", "accepted", "Am Board empfangen")},
      // Repeated while running, and under another action.
      {command("engine_stop", {{"requestId", "s1"}, {"expiresAt", now + 1000}}),
       result("s1", "stop", "failed", interrupted)},
      {command("engine_start", {{"requestId", "s1"}, {"expiresAt", now + 1000}}),
       result("s1", "start", "failed", "COMMAND_ID_CONFLICT")},
  };
  // A refusal for time or missing confirmation does not use up the id: "s1" fails five times and
  // is then accepted, and "c1" is accepted on its second try. Only after that does "s1" count as a
  // repetition, or as a conflict under "start".
  for (const auto& c : cases) ASSERT_TRUE(cloud::ws_dispatch(*worker, c.message)) << c.message.dump();
  settle();
  auto got = results();
  // This has to stop the test on a mismatch, because the loop below indexes got by the size of the
  // table.
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].reply) << cases[i].message.dump();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<std::pair<std::string, std::string>> queued;
    for (const auto& b : state->board_commands) queued.emplace_back(b.request_id, b.action);
    // Only the three accepted commands reach the queue. The repeated "s1" and the conflicting one
    // are answered without queueing anything.
    EXPECT_EQ(queued, (std::vector<std::pair<std::string, std::string>>{
                          {id80, "start"}, {"s1", "stop"}, {"c1", "calibrate"}}));
  }

  // The controller's outcomes are stored and sent; a repetition is answered from the record.
  cloud::CloudCommand done = cloud::CommandFinishedCommand{"s1", "stop", "Erkennung gestoppt", true};
  // The last field of the finished command decides the status: true is sent as "completed", false
  // as "failed", each with the controller's text as the message.
  cloud::handle_command(*worker, done);
  cloud::CloudCommand failed = cloud::CommandFinishedCommand{"c1", "calibrate", "Erstkalibrierung am PC nötig", false};
  cloud::handle_command(*worker, failed);
  // Without a socket the outcome is stored only; the repetition still gets it.
  auto socket = std::move(worker->socket);
  // The connection is moved out and not closed, so the worker sees a null socket while the server
  // side stays up; the same connection is put back afterwards.
  cloud::CloudCommand offline = cloud::CommandFinishedCommand{id80, "start", "Board bereit", true};
  cloud::handle_command(*worker, offline);
  worker->socket = std::move(socket);
  // The same repetition was answered with the interrupted text while the command was still
  // running. Now the record holds an outcome, and that is returned instead.
  ASSERT_TRUE(cloud::ws_dispatch(*worker, command("engine_stop", {{"requestId", "s1"}, {"expiresAt", now + 1000}})));
  ASSERT_TRUE(cloud::ws_dispatch(
      *worker, command("engine_calibrate", {{"requestId", "c1"}, {"expiresAt", now + 1000}, {"emptyConfirmed", true}})));
  ASSERT_TRUE(cloud::ws_dispatch(*worker, command("engine_start", {{"requestId", id80}, {"expiresAt", now + 1000}})));
  settle();
  got = results();
  // Five more replies: two outcomes sent at once ("s1" and "c1") and three answers to repetitions.
  // The outcome stored without a socket is not sent later by itself; it would make six.
  ASSERT_EQ(got.size(), cases.size() + 5);
  EXPECT_EQ(got[cases.size()], result("s1", "stop", "completed", "Erkennung gestoppt"));
  EXPECT_EQ(got[cases.size() + 1], result("c1", "calibrate", "failed", "Erstkalibrierung am PC nötig"));
  EXPECT_EQ(got[cases.size() + 2], result("s1", "stop", "completed", "Erkennung gestoppt"));
  EXPECT_EQ(got[cases.size() + 3], result("c1", "calibrate", "failed", "Erstkalibrierung am PC nötig"));
  EXPECT_EQ(got[cases.size() + 4], result(id80, "start", "completed", "Board bereit"));
  std::lock_guard<std::mutex> lock(state->mutex);
  // The three repetitions after completion have not queued the commands again.
  EXPECT_EQ(state->board_commands.size(), 3u);
}

TEST_F(BoardMessages, MediaCommandsWaitForTheGrant) {
  board.grant = false;
  ASSERT_TRUE(pass_until([&] { return worker->socket != nullptr; }));
  // One more than the queue holds: camId 0 to 31 are kept, and the newest, camId 32, is dropped.
  for (int i = 0; i < 33; ++i) {
    ASSERT_TRUE(cloud::ws_dispatch(*worker, json{{"type", "get_frame"}, {"camId", i}}));
  }
  EXPECT_EQ(worker->waiting_media.size(), 32u);
  EXPECT_TRUE(media->handled.empty());
  ASSERT_TRUE(cloud::ws_dispatch(*worker, json::parse(R"({"type":"auth_ok","boardTransportVersion":1,
                                                          "boardTransportGrant":"g"})")));
  // The grant hands over the waiting commands within the same dispatch, oldest first, so no
  // further pass is needed before this check.
  ASSERT_EQ(media->handled.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(media->handled[i]["camId"], i);
  EXPECT_TRUE(worker->waiting_media.empty());
  // After the grant a command is handled at once and its answer sent.
  ASSERT_TRUE(cloud::ws_dispatch(*worker, json{{"type", "start_stream"}}));
  settle();
  // 32 commands from the queue plus start_stream; the dropped one gets no acknowledgement.
  EXPECT_EQ(board.of_type("ack").size(), 33u);
  EXPECT_EQ(board.of_type("ack").back()["command"], "start_stream");
  // The token is kept current on every pass; the link's end stops the channel.
  worker->session_token = "renewed";
  // A single pass is enough to carry the renewed token to the media channel.
  passes(1);
  EXPECT_EQ(media->token, "renewed");
  cloud::disconnect(*worker);
  EXPECT_EQ(media->stopped, 1);
  EXPECT_TRUE(worker->waiting_media.empty());
}

TEST_F(BoardMessages, AcknowledgementsEndTheMessageInFlight) {
  // The server must not acknowledge by itself, otherwise the message in flight would be gone
  // before the test sends its own answers.
  board.acknowledge = false;
  link();
  enqueue_throw(1);
  ASSERT_TRUE(pass_until([&] { return worker->in_flight.has_value(); }));
  // A copy, because in_flight is emptied by the acknowledgement. The lambda below captures it by
  // reference, so assigning the second message to it later also changes the transportId of the
  // acknowledgements.
  json sent = worker->in_flight->row.message;
  auto ack = [&](json changes) {
    json a = {{"type", "arwk_ack"},
              {"transportId", sent["transportId"]},
              {"kind", "arwk.throw"},
              {"engineId", "e1"},
              {"status", "applied"}};
    // The changes overwrite the matching defaults, so each call names only what differs from a
    // valid acknowledgement.
    a.update(changes);
    return a;
  };
  // Not for the message in flight: ignored.
  for (const json& other : {ack({{"kind", "arwk.takeout"}}), ack({{"transportId", "x"}}), ack({{"engineId", "e2"}}),
                            ack({{"status", "APPLIED"}})}) {
    // Each row differs from a valid acknowledgement in exactly one field. The status is
    // case-sensitive: "APPLIED" does not end the message.
    ASSERT_TRUE(cloud::ws_dispatch(*worker, other));
    EXPECT_TRUE(worker->in_flight.has_value()) << other.dump();
  }
  EXPECT_EQ(box->pending_count("u1", "B1"), 1u);
  // A rejection shows in the status; the failure count is kept within 60 s of connecting.
  worker->failure_count = 3;
  clocks().advance_ms(60'000);
  ASSERT_TRUE(cloud::ws_dispatch(*worker, ack({{"status", "rejected"}, {"reason", "R"}})));
  EXPECT_FALSE(worker->in_flight.has_value());
  // A rejection is final: the throw leaves the outbox and is not kept for another attempt.
  EXPECT_EQ(box->pending_count("u1", "B1"), 0u);
  // Exactly 60 s still counts as within the limit, so the 3 stays.
  EXPECT_EQ(worker->failure_count, 3u);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_EQ(state->last_delivery, "arwk.throw T20: rejected (R)");
    EXPECT_EQ(state->status, "Wurf benötigt Prüfung in der Cloud");
  }
  // After more than 60 s on the connection an acknowledgement resets the back-off.
  enqueue_throw(2);
  // Together with the 60'000 ms above, the connection is now at least 61.001 s old, past the
  // limit.
  clocks().advance_ms(1'001);
  // The clock has jumped by more than a minute, so the time of the last reception is brought up to
  // date before more passes run.
  worker->last_received_s = app_clock::steady_seconds();
  ASSERT_TRUE(pass_until([&] { return worker->in_flight.has_value(); }));
  sent = worker->in_flight->row.message;
  ASSERT_TRUE(cloud::ws_dispatch(*worker, ack({{"status", "duplicate"}})));
  // "duplicate" counts as a successful delivery and clears the failure count just as "applied"
  // would be expected to in the row's place.
  EXPECT_EQ(worker->failure_count, 0u);
  std::lock_guard<std::mutex> lock(state->mutex);
  // Without a reason the text ends after the status, with no brackets.
  EXPECT_EQ(state->last_delivery, "arwk.throw T20: duplicate");
}

}  // namespace
