/*
 * Offers blocking calls over an asynchronous TLS WebSocket: an operation is started, and the
 * connection's own io_context runs on the caller's thread until the handler has fired or a
 * deadline passes. Reads and writes share that context, so a read left pending by a timeout can
 * complete during a later send, and the next read() collects it. ws_connect goes through TCP, TLS
 * and the upgrade in that order and returns a connection only when all three succeed. The first
 * failure closes the socket, and later sends return its text. There is no locking, so calls on one
 * connection must not overlap.
 */
#include "websocket.h"

#include <netinet/in.h>

#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "cloud_log.h"
#include "protocol.h"

namespace arwk::cloud {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kCloseWait{1'000};

struct HostPort {
  std::string name;
  std::string port;
};

// Cuts at the last colon: "host:8443" gives "host" and "8443", a plain "host" gets kCloudPort. The
// port stays text because the resolver takes it that way.
HostPort split_host(const std::string& host) {
  auto colon = host.rfind(':');
  if (colon == std::string::npos) return {host, std::to_string(kCloudPort)};
  return {host.substr(0, colon), host.substr(colon + 1)};
}

bool is_ip_literal(const std::string& name) {
  boost::system::error_code ec;
  asio::ip::make_address(name, ec);
  return !ec;
}

}  // namespace

// The handlers capture this object's address, so it lives behind a unique_ptr and must not move.
// io and tls are declared before ws and therefore outlive the stream that uses them.
struct WsConnection::Impl {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::optional<websocket::stream<beast::ssl_stream<tcp::socket>>> ws;
  WsLimits limits;

  // Completion of the one outstanding read, and of the current write, handshake or close.
  beast::flat_buffer buffer;
  // Stays true from the start of a read until read() has collected its result, also across
  // timeouts. Beast allows one outstanding read per stream, and this flag prevents a second.
  bool reading = false;
  bool read_done = false;
  beast::error_code read_ec;
  bool control_seen = false;
  bool op_done = false;
  beast::error_code op_ec;

  bool broken = false;
  bool closed = false;
  std::string broken_text;

  ~Impl() {
    // Let cancelled operations finish before the stream goes.
    if (ws) {
      beast::error_code ec;
      beast::get_lowest_layer(*ws).close(ec);
    }
    // A stopped context would return from run_for at once, hence the restart. The aborted handlers
    // write into this object, so they get up to 100 ms to run while it still exists.
    io.restart();
    io.run_for(std::chrono::milliseconds(100));
  }

  // Runs the I/O context until done() or the deadline; false on the deadline.
  template <class Done>
  bool run_until(Done done, Clock::time_point deadline) {
    // Handlers run one at a time with done() checked after each, so the wait ends as soon as the
    // wanted result is in. At the deadline the operation is still pending, and the caller has to
    // cancel it or keep its state alive.
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      // The context stops itself whenever it runs out of work, and does nothing more until
      // restarted.
      if (io.stopped()) io.restart();
      std::size_t ran = io.run_one_until(deadline);
      if (ran == 0 && io.stopped() && !done()) return false;  // nothing left that could finish it
    }
    return true;
  }

  // Starts the operation with a handler that records its result, and waits for it.
  template <class Start>
  bool run_op(Start start, std::chrono::milliseconds limit) {
    // These two fields serve one operation at a time. After a false return the old handler can
    // still fire and overwrite them, so a new operation must wait until the old one has ended.
    op_done = false;
    op_ec = {};
    start([this](beast::error_code ec, auto&&...) {
      op_ec = ec;
      op_done = true;
    });
    return run_until([this] { return op_done; }, Clock::now() + limit);
  }

  // Keeps the first text, since later errors tend to be mere consequences of it. Closing the
  // socket also aborts a read that is still outstanding.
  void fail(std::string text) {
    if (!broken) broken_text = std::move(text);
    broken = true;
    beast::error_code ec;
    if (ws) beast::get_lowest_layer(*ws).close(ec);
  }

  void start_read() {
    reading = true;
    read_done = false;
    ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
      read_ec = ec;
      read_done = true;
    });
  }

  Status write(asio::const_buffer data, bool text) {
    if (closed || broken) return Status::failure(broken ? broken_text : "Cloud-Verbindung geschlossen");
    ws->text(text);
    bool finished = run_op([&](auto handler) { ws->async_write(data, std::move(handler)); }, limits.write);
    if (!finished) {
      // Part of the frame may already be on the wire, so the stream can't carry another message
      // and is given up.
      fail("Zeitüberschreitung beim Senden");
      return Status::failure(broken_text);
    }
    if (op_ec) {
      fail("Senden fehlgeschlagen: " + op_ec.message());
      return Status::failure(broken_text);
    }
    return Status::success();
  }
};

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WsConnection::~WsConnection() = default;

WsRead WsConnection::read() {
  Impl& c = *impl_;
  if (c.closed) return {WsEvent::Closed, {}, {}};
  if (c.broken) return {WsEvent::Error, {}, c.broken_text};
  if (!c.reading) c.start_read();
  // A timeout leaves the read running; the next call resumes waiting for the same one and loses no
  // data.
  c.run_until([&c] { return c.read_done || c.control_seen; }, Clock::now() + c.limits.read);
  // A finished message goes before a control frame seen in the same wait. control_seen then stays
  // set, and the next read() returns Control at once.
  if (c.read_done) {
    c.reading = false;
    c.read_done = false;
    if (!c.read_ec) {
      WsRead out{c.ws->got_text() ? WsEvent::Text : WsEvent::Binary, beast::buffers_to_string(c.buffer.data()), {}};
      // async_read appends to the buffer, so without this the next message would begin with the
      // old one.
      c.buffer.consume(c.buffer.size());
      return out;
    }
    // An orderly close by the peer is no error: later reads return Closed again, not Error.
    if (c.read_ec == websocket::error::closed) {
      c.closed = true;
      return {WsEvent::Closed, {}, {}};
    }
    std::string text = c.read_ec == websocket::error::message_too_big
                           ? "Nachricht der Cloud zu groß"
                           : "Cloud-Verbindung: " + c.read_ec.message();
    c.fail(text);
    return {WsEvent::Error, {}, c.broken_text};
  }
  if (c.control_seen) {
    c.control_seen = false;
    return {WsEvent::Control, {}, {}};
  }
  return {WsEvent::Timeout, {}, {}};
}

Status WsConnection::send_text(std::string_view text) {
  return impl_->write(asio::buffer(text.data(), text.size()), true);
}

Status WsConnection::send_binary(const void* data, std::size_t size) {
  return impl_->write(asio::buffer(data, size), false);
}

Status WsConnection::flush() {
  Impl& c = *impl_;
  if (c.broken) return Status::failure(c.broken_text);
  if (c.io.stopped()) c.io.restart();
  // Sends have finished or failed by the time they return, so no queue is emptied here. poll()
  // just runs handlers that are ready, without waiting.
  c.io.poll();
  if (c.broken) return Status::failure(c.broken_text);
  return Status::success();
}

void WsConnection::set_read_limit(std::chrono::milliseconds limit) { impl_->limits.read = limit; }
void WsConnection::set_write_limit(std::chrono::milliseconds limit) { impl_->limits.write = limit; }

void WsConnection::close() {
  Impl& c = *impl_;
  if (!c.ws) return;
  // The closing handshake needs a working stream. Its wait is the smaller of both limits: a write
  // limit of 5000 ms is cut to 1000, one of 300 stays.
  if (!c.broken && !c.closed) {
    c.run_op([&](auto handler) { c.ws->async_close(websocket::close_code::normal, std::move(handler)); },
             std::min(c.limits.write, kCloseWait));
  }
  c.closed = true;
  beast::error_code ec;
  beast::get_lowest_layer(*c.ws).close(ec);
}

bool WsConnection::is_open() const { return impl_->ws && !impl_->broken && !impl_->closed; }

Outcome<std::unique_ptr<WsConnection>> ws_connect(const CloudEndpoint& endpoint, std::string_view path,
                                                  const WsLimits& limits) {
  using Result = Outcome<std::unique_ptr<WsConnection>>;
  auto impl = std::make_unique<WsConnection::Impl>();
  WsConnection::Impl& c = *impl;
  c.limits = limits;
  HostPort host = split_host(endpoint.host);

  beast::error_code ec;
  c.tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
  c.tls.set_verify_mode(asio::ssl::verify_peer);
  c.tls.set_default_verify_paths(ec);
  // The extra file adds to the default paths. If it can't be read, that is logged and verification
  // goes on with the default paths.
  if (!endpoint.ca_file.empty()) {
    c.tls.load_verify_file(endpoint.ca_file, ec);
    if (ec) log_line("cloud: ARWK_CLOUD_CA_FILE cannot be read: " + endpoint.ca_file);
  }

  tcp::resolver resolver(c.io);
  auto addresses = resolver.resolve(host.name, host.port, ec);
  if (ec) return Result::failure(ec.message());

  tcp::socket socket(c.io);
  bool connected = false;
  for (const auto& entry : addresses) {
    // Each address gets a new socket and the full connect limit, so three silent addresses can
    // take three times that limit.
    tcp::socket attempt(c.io);
    bool finished = c.run_op([&](auto handler) { attempt.async_connect(entry.endpoint(), std::move(handler)); },
                             limits.connect);
    if (finished && !c.op_ec) {
      socket = std::move(attempt);
      connected = true;
      break;
    }
    beast::error_code ignored;
    attempt.close(ignored);
    // The cancelled connect completes before the next attempt reuses the handler state.
    c.run_until([&c] { return c.op_done; }, Clock::now() + std::chrono::milliseconds(100));
  }
  if (!connected) return Result::failure("Cloud-Verbindung nicht verfügbar");

  socket.set_option(tcp::no_delay(true), ec);
  if (ec) return Result::failure("Cloud-Verbindung: " + ec.message());

  c.ws.emplace(std::move(socket), c.tls);
  auto& tls_stream = c.ws->next_layer();
  // The server name extension carries host names only, so IP literals skip it.
  if (!is_ip_literal(host.name) && !SSL_set_tlsext_host_name(tls_stream.native_handle(), host.name.c_str())) {
    return Result::failure("TLS: Servername nicht setzbar");
  }
  // verify_peer checks the certificate chain; this callback also ties the certificate to the host
  // that was asked for.
  tls_stream.set_verify_callback(asio::ssl::host_name_verification(host.name));

  bool finished = c.run_op(
      [&](auto handler) { tls_stream.async_handshake(asio::ssl::stream_base::client, std::move(handler)); },
      limits.handshake_read);
  if (!finished) return Result::failure("TLS-Handshake: Zeitüberschreitung");
  if (c.op_ec) return Result::failure("TLS-Handshake fehlgeschlagen: " + c.op_ec.message());

  c.ws->read_message_max(limits.message_max_bytes);
  c.ws->auto_fragment(false);
  c.ws->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.set(beast::http::field::user_agent, "arrowmark-brisk");
  }));
  // The pointer stays valid after the return, because moving the unique_ptr leaves the Impl at its
  // address.
  WsConnection::Impl* raw = &c;
  // Called while a read is processing frames. Close frames are left out since they reach read() as
  // error::closed.
  c.ws->control_callback([raw](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping || kind == websocket::frame_type::pong) raw->control_seen = true;
  });
  std::string target(path);
  finished = c.run_op([&](auto handler) { c.ws->async_handshake(endpoint.host, target, std::move(handler)); },
                      std::max(limits.handshake_read, limits.handshake_write));
  if (!finished) return Result::failure("WebSocket-Handshake: Zeitüberschreitung");
  if (c.op_ec) return Result::failure("WebSocket-Handshake fehlgeschlagen: " + c.op_ec.message());

  return std::make_unique<WsConnection>(std::move(impl));
}

Status ws_send_json(WsConnection& connection, const nlohmann::json& value) {
  return connection.send_text(protocol::canonical_text(value));
}

}  // namespace arwk::cloud
