#include "fake_cloud.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace fake_cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Server::Impl {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::optional<tcp::acceptor> acceptor;
};

Server::Server(std::filesystem::path dir, ServerCert cert) : dir_(std::move(dir)), impl_(std::make_unique<Impl>()) {
  ca_ = std::make_unique<CertAuthority>("Arrowmark Test CA", dir_, "ca");
  switch (cert) {
    case ServerCert::Trusted:
      server_files_ = ca_->issue_server("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, dir_, "server");
      break;
    case ServerCert::OtherCa:
      other_ca_ = std::make_unique<CertAuthority>("Other Test CA", dir_, "other-ca");
      server_files_ = other_ca_->issue_server("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, dir_, "server");
      break;
    case ServerCert::WrongHost:
      server_files_ = ca_->issue_server("elsewhere.invalid", {"DNS:elsewhere.invalid"}, dir_, "server");
      break;
  }
  impl_->tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
  impl_->tls.use_certificate_chain_file(server_files_.cert.string());
  impl_->tls.use_private_key_file(server_files_.key.string(), asio::ssl::context::pem);
}

Server::~Server() { stop(); }

void Server::start(std::uint16_t port) {
  auto& acceptor = impl_->acceptor.emplace(impl_->io);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  port_ = acceptor.local_endpoint().port();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

void Server::stop() {
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!acceptor_thread_.joinable()) return;
    stopping_ = true;
    // Shutting the sockets down wakes every blocked accept, read and write.
    ::shutdown(impl_->acceptor->native_handle(), SHUT_RDWR);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  acceptor_thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& thread : connections) thread.join();
  boost::system::error_code ec;
  impl_->acceptor->close(ec);
  impl_->acceptor.reset();
}

void Server::accept_loop() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(impl_->io);
    impl_->acceptor->accept(socket, ec);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (ec) continue;
    int fd = socket.release(ec);
    if (ec) continue;
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void Server::serve(int fd) {
  boost::system::error_code ec;
  tcp::socket socket(impl_->io);
  socket.assign(tcp::v4(), fd, ec);
  beast::ssl_stream<tcp::socket> stream(std::move(socket), impl_->tls);
  stream.handshake(asio::ssl::stream_base::server, ec);
  if (ec) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tls_failures_;
    changed_.notify_all();
  }
  beast::flat_buffer buffer;
  while (!ec) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    http::read(stream, buffer, parser, ec);
    if (ec) break;
    const auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : message) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    changed_.notify_all();
    Reply reply = answer(request);
    if (!wait_or_stop(reply.delay_ms) || reply.close_without_reply) break;

    http::response<http::string_body> response{static_cast<http::status>(reply.status), message.version()};
    response.set(http::field::server, "fake-cloud");
    response.set(http::field::content_type, reply.content_type);
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    response.body() = reply.body;
    response.keep_alive(message.keep_alive());
    response.prepare_payload();
    if (reply.close_after_bytes) {
      http::response_serializer<http::string_body> serializer{response};
      http::write_header(stream, serializer, ec);
      std::size_t part = std::min(*reply.close_after_bytes, reply.body.size());
      if (!ec) asio::write(stream, asio::buffer(reply.body.data(), part), ec);
      break;
    }
    http::write(stream, response, ec);
    if (!message.keep_alive()) break;
  }
  stream.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  std::lock_guard<std::mutex> lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  stream.next_layer().close(ec);
}

Reply Server::answer(const Request& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) handler = it->second;
  }
  if (!handler) {
    Reply missing;
    missing.status = 404;
    missing.body = R"({"error":"not found"})";
    return missing;
  }
  return handler(request);
}

bool Server::wait_or_stop(int delay_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (delay_ms > 0) changed_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping_; });
  return !stopping_;
}

void Server::route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(handler);
}

void Server::route(const std::string& path, Reply reply) {
  route(path, [reply](const Request&) { return reply; });
}

void Server::script(const std::string& path, std::vector<Reply> replies) {
  auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
  auto next = std::make_shared<std::size_t>(0);
  route(path, [this, shared, next](const Request&) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shared->empty()) return Reply{};
    std::size_t index = std::min(*next, shared->size() - 1);
    ++*next;
    return (*shared)[index];
  });
}

std::vector<Request> Server::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<Request> Server::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> out;
  for (const auto& request : requests_) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

void Server::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::size_t Server::tls_failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tls_failures_;
}

bool Server::wait_for_requests(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const Request& r) { return r.path == path; })) >= count;
  });
}

}  // namespace fake_cloud
