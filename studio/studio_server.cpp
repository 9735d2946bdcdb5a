// SPDX-License-Identifier: Apache-2.0
#include "studio/studio_server.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "studio/routes.h"

namespace HalvaneStudio {

namespace {

constexpr const char* plainText = "text/plain; charset=utf-8";

// What an answer says when libsoup refuses a request on its own (bad framing,
// unknown version or coding, unmet expectation) before any handler sees it.
constexpr std::string_view refusedBody = "malformed or unsupported request\n";

void setHeader(SoupMessageHeaders* headers, const char* name, std::string_view value) {
  soup_message_headers_replace(headers, name, std::string(value).c_str());
}

void setSecurityHeaders(SoupMessageHeaders* headers) {
  setHeader(headers, "Content-Security-Policy", contentSecurityPolicy);
  setHeader(headers, "X-Content-Type-Options", "nosniff");
  setHeader(headers, "Cache-Control", "no-store");
  setHeader(headers, "Referrer-Policy", "no-referrer");
}

// Bodies are compiled-in and live as long as the process.
void setBody(SoupServerMessage* message, std::string_view contentType, std::string_view body) {
  soup_message_body_truncate(soup_server_message_get_response_body(message));
  soup_server_message_set_response(message, std::string(contentType).c_str(), SOUP_MEMORY_STATIC,
                                   body.data(), body.size());
}

// The authority a request's target names: the Host header for an origin-form
// target, the target's own host and port for an absolute-form one.
std::string targetAuthority(SoupServerMessage* message) {
  GUri* uri = soup_server_message_get_uri(message);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return {};
  std::string authority = host;
  if (g_uri_get_port(uri) > 0) authority += ":" + std::to_string(g_uri_get_port(uri));
  return authority;
}

// libsoup keeps a connection alive after an answer only while it has a listener
// of its own, and we accept every connection ourselves. So it gets one that
// nobody can reach: a Unix socket whose path is gone as soon as it listens.
GSocket* unreachableListener(GError** error) {
  const std::string dir = std::string(g_get_tmp_dir()) + "/halvane-studio-XXXXXX";
  std::vector<char> dirPath(dir.begin(), dir.end());
  dirPath.push_back('\0');
  if (!::mkdtemp(dirPath.data())) {
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(errno), g_strerror(errno));
    return nullptr;
  }
  const std::string path = std::string(dirPath.data()) + "/listener";
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    ::rmdir(dirPath.data());
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FILENAME_TOO_LONG, "temporary directory path too long");
    return nullptr;
  }
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool listening = fd >= 0 &&
                         ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                         ::listen(fd, 1) == 0;
  const int listenError = errno;
  ::unlink(path.c_str());
  ::rmdir(dirPath.data());
  if (!listening) {
    if (fd >= 0) ::close(fd);
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(listenError), g_strerror(listenError));
    return nullptr;
  }
  GSocket* socket = g_socket_new_from_fd(fd, error);
  if (!socket) ::close(fd);
  return socket;
}

std::string oneLine(const char* text) {
  std::string line = text ? text : "unknown error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

// Every client connection, from accept to close. libsoup never closes a kept-alive
// connection that its client closed, has no deadlines and accepts without limit,
// so the server accepts connections itself and hands them to libsoup. Each
// connection has one high-priority source: it reads the socket's state while the
// connection waits for a request (dispatched before libsoup's own read, so the
// first byte and a peer's close are seen here first), sees hang-ups in any phase,
// and wakes by its ready time to enforce the phase's deadline.
struct StudioServer::Connections {
  enum class Phase {
    waiting,    // fresh or kept alive after an answer; no request byte yet
    reading,    // a request has begun but has not arrived whole
    answering,  // the request is in; the answer is being written
  };

  // A GSource with our owner and key after it.
  struct Watch {
    GSource source;
    Connections* owner;
    std::uint64_t id;  // 0: the listening socket
  };

  struct Connection {
    GSocket* socket = nullptr;  // our own reference
    std::uint64_t peer = 0;     // remote address and port: how libsoup's messages find us
    Watch* watch = nullptr;
    gpointer fdTag = nullptr;
    GIOCondition events{};
    Phase phase = Phase::waiting;
    gint64 since = 0;     // monotonic µs when the phase began
    gint64 deadline = 0;  // monotonic µs when the phase has lasted too long
  };

  // Handed to a message's "disconnected" handler, which may outlive the server.
  struct MessageTag {
    std::weak_ptr<Connections> owner;
    std::uint64_t id;
  };

  Connections(const StudioServerLimits& limits, SoupServer* server, GSocket* listener)
      : limits(limits),
        server(server),
        listener(G_SOCKET(g_object_ref(listener))),
        context(g_main_context_ref_thread_default()) {
    listenWatch = newWatch(0);
    listenTag = g_source_add_unix_fd(&listenWatch->source, g_socket_get_fd(listener), G_IO_IN);
    g_source_attach(&listenWatch->source, context);
  }

  ~Connections() {
    while (!byId.empty()) close(byId.begin()->first);
    g_source_destroy(&listenWatch->source);
    g_source_unref(&listenWatch->source);
    g_socket_close(listener, nullptr);
    g_object_unref(listener);
    g_main_context_unref(context);
  }

  const StudioServerLimits& limits;
  SoupServer* server;
  GSocket* listener;
  GMainContext* context;
  Watch* listenWatch = nullptr;
  gpointer listenTag = nullptr;  // null while accepting is paused at the cap
  // Connections wait in the listen queue: answers close their connections.
  bool crowded = false;
  std::weak_ptr<Connections> self;
  std::unordered_map<std::uint64_t, Connection> byId;
  std::unordered_map<std::uint64_t, std::uint64_t> byPeer;
  std::uint64_t nextId = 1;

  static gint64 after(std::chrono::milliseconds delay) {
    return g_get_monotonic_time() + static_cast<gint64>(delay.count()) * 1000;
  }

  static std::uint64_t peerKey(GSocketAddress* address) {
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return 0;
    auto* inet = G_INET_SOCKET_ADDRESS(address);
    GInetAddress* host = g_inet_socket_address_get_address(inet);
    const guint8* bytes = g_inet_address_to_bytes(host);
    std::uint64_t key = 0;
    for (gsize i = 0; i < g_inet_address_get_native_size(host) && i < 4; ++i) key = key << 8 | bytes[i];
    return key << 16 | g_inet_socket_address_get_port(inet);
  }

  Watch* newWatch(std::uint64_t id) {
    static GSourceFuncs funcs = {nullptr, nullptr, dispatchWatch, nullptr, nullptr, nullptr};
    auto* watch = reinterpret_cast<Watch*>(g_source_new(&funcs, sizeof(Watch)));
    watch->owner = this;
    watch->id = id;
    g_source_set_priority(&watch->source, id ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT);
    g_source_set_name(&watch->source, id ? "studio connection" : "studio listener");
    return watch;
  }

  Connection* find(std::uint64_t id) {
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
  }

  Connection* find(SoupServerMessage* message, std::uint64_t* id = nullptr) {
    const auto it = byPeer.find(peerKey(soup_server_message_get_remote_address(message)));
    if (it == byPeer.end()) return nullptr;
    if (id) *id = it->second;
    return find(it->second);
  }

  // The shortest deadline a phase can set. The watch's ready time never lies
  // beyond now plus this, so a phase change never has to move it earlier: it only
  // moves from inside the watch's own dispatch, where that wakes nobody.
  std::chrono::milliseconds shortestDeadline() const {
    return std::min(limits.requestDeadline, limits.idleDeadline);
  }

  void enter(Connection& c, Phase phase) {
    const gint64 now = g_get_monotonic_time();
    c.phase = phase;
    c.since = now;
    // An answer gets as long as an idle client before a reader that never
    // drains it is cut off.
    c.deadline = now + static_cast<gint64>((phase == Phase::reading ? limits.requestDeadline
                                                                      : limits.idleDeadline)
                                               .count()) *
                           1000;
    // Only a waiting connection is read here; poll reports hang-ups and errors
    // in every phase.
    const auto events = static_cast<GIOCondition>(phase == Phase::waiting ? G_IO_IN : 0);
    if (events != c.events) {
      g_source_modify_unix_fd(&c.watch->source, c.fdTag, events);
      c.events = events;
    }
  }

  // Takes an accepted socket in and hands it to libsoup.
  void admit(GSocket* socket) {
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    const std::uint64_t peer = peerKey(remote);
    if (local && peer && !byPeer.count(peer)) {
      const std::uint64_t id = nextId++;
      Connection& c = byId[id];
      c.socket = G_SOCKET(g_object_ref(socket));
      c.peer = peer;
      c.watch = newWatch(id);
      c.fdTag = g_source_add_unix_fd(&c.watch->source, g_socket_get_fd(socket), G_IO_IN);
      c.events = G_IO_IN;
      byPeer[peer] = id;
      // A request that came before the accept is read by libsoup at once, so the
      // watch would never see its first byte.
      enter(c, bytesPending(socket) ? Phase::reading : Phase::waiting);
      g_source_set_ready_time(&c.watch->source, after(shortestDeadline()));
      g_source_attach(&c.watch->source, context);
      GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
      soup_server_accept_iostream(server, G_IO_STREAM(stream), local, remote, nullptr);
      g_object_unref(stream);
    } else {
      closeSocket(socket);
    }
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
  }

  // Drops our bookkeeping; the socket stays as it is.
  void forget(std::uint64_t id) {
    const auto it = byId.find(id);
    if (it == byId.end()) return;
    Connection c = it->second;
    byId.erase(it);
    byPeer.erase(c.peer);
    g_source_destroy(&c.watch->source);
    g_source_unref(&c.watch->source);
    g_object_unref(c.socket);
    // A slot is free: take the next queued connection on the next turn of the loop.
    if (!listenTag) g_source_set_ready_time(&listenWatch->source, 0);
  }

  // Closes the socket under libsoup: its next read or write fails and it ends
  // the message; closing is idempotent for it.
  static void closeSocket(GSocket* socket) {
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
    g_socket_close(socket, nullptr);
  }

  void close(std::uint64_t id) {
    Connection* c = find(id);
    if (!c) return;
    GSocket* socket = G_SOCKET(g_object_ref(c->socket));
    forget(id);
    closeSocket(socket);
    g_object_unref(socket);
  }

  // True when a request of a waiting connection has begun arriving.
  static bool bytesPending(GSocket* socket) {
    char byte;
    const ssize_t n = ::recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0;
  }

  // Drops the connection that has waited longest on its client, an idle one
  // before one whose request is still arriving, if it has waited long enough.
  bool makeRoom() {
    const gint64 cutoff = g_get_monotonic_time() - static_cast<gint64>(limits.evictableAfter.count()) * 1000;
    for (;;) {
      std::optional<std::uint64_t> best;
      const Connection* bestConnection = nullptr;
      for (const auto& [id, c] : byId) {
        if (c.phase == Phase::answering || c.since > cutoff) continue;
        const bool better =
            !bestConnection ||
            (c.phase == Phase::waiting && bestConnection->phase != Phase::waiting) ||
            (c.phase == bestConnection->phase && c.since < bestConnection->since);
        if (better) {
          best = id;
          bestConnection = &c;
        }
      }
      if (!best) return false;
      Connection& victim = byId.at(*best);
      if (victim.phase == Phase::waiting && bytesPending(victim.socket)) {
        enter(victim, Phase::reading);  // not idle after all
        continue;
      }
      close(*best);
      return true;
    }
  }

  void acceptQueued() {
    g_source_set_ready_time(&listenWatch->source, -1);
    // A bounded batch per turn keeps a flood of connects from starving answers.
    for (int batch = 0; batch < 64; ++batch) {
      if (byId.size() >= limits.maxConnections && !makeRoom()) {
        // Full of busy clients: leave newcomers queued in the kernel, rotate the
        // busy slots, and look for an idle one again later.
        if (listenTag) g_source_remove_unix_fd(&listenWatch->source, listenTag);
        listenTag = nullptr;
        crowded = true;
        g_source_set_ready_time(&listenWatch->source, after(limits.evictableAfter));
        return;
      }
      GError* error = nullptr;
      GSocket* socket = g_socket_accept(listener, nullptr, &error);
      if (!socket) {
        const bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        g_error_free(error);
        if (!listenTag) listenTag = g_source_add_unix_fd(&listenWatch->source, g_socket_get_fd(listener), G_IO_IN);
        if (drained) {
          crowded = false;
        } else {
          // Out of descriptors or memory: the listen queue keeps them; retry soon.
          g_source_remove_unix_fd(&listenWatch->source, listenTag);
          listenTag = nullptr;
          g_source_set_ready_time(&listenWatch->source, after(std::chrono::milliseconds(100)));
        }
        return;
      }
      admit(socket);
      g_object_unref(socket);
    }
    if (!listenTag) listenTag = g_source_add_unix_fd(&listenWatch->source, g_socket_get_fd(listener), G_IO_IN);
  }

  void wake(std::uint64_t id) {
    Connection* c = find(id);
    if (!c) return;
    if (g_socket_is_closed(c->socket)) {
      forget(id);
      return;
    }
    const GIOCondition revents = g_source_query_unix_fd(&c->watch->source, c->fdTag);
    if (revents & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) {
      close(id);  // reset or gone: nothing more can be read or delivered
      return;
    }
    if ((revents & G_IO_IN) && c->phase == Phase::waiting) {
      char byte;
      const ssize_t n = ::recv(g_socket_get_fd(c->socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      const bool pending = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
      if (!pending) {
        close(id);  // the client closed an idle connection
        return;
      }
      enter(*c, Phase::reading);
    }
    const gint64 now = g_source_get_time(&c->watch->source);
    if (now >= c->deadline) {
      close(id);
      return;
    }
    const gint64 ready = g_source_get_ready_time(&c->watch->source);
    if (ready >= 0 && now >= ready) {
      g_source_set_ready_time(&c->watch->source,
                              std::min(c->deadline, now + static_cast<gint64>(shortestDeadline().count()) * 1000));
    }
  }

  static gboolean dispatchWatch(GSource* source, GSourceFunc, gpointer) {
    auto* watch = reinterpret_cast<Watch*>(source);
    if (watch->id == 0) {
      watch->owner->acceptQueued();
    } else {
      watch->owner->wake(watch->id);
    }
    return G_SOURCE_CONTINUE;
  }

  // Every message, on a fresh connection as soon as it is accepted, on a kept-alive
  // one once its request is read. libsoup writes its own refusals from the response
  // headers and body a message already has, so they are filled in here.
  static void requestStarted(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<Connections*>(data);
    setSecurityHeaders(soup_server_message_get_response_headers(message));
    setBody(message, plainText, refusedBody);
    std::uint64_t id = 0;
    if (!self->find(message, &id)) return;
    g_signal_connect_data(
        message, "disconnected", G_CALLBACK(messageDisconnected),
        new MessageTag{self->self, id},
        [](gpointer tag, GClosure*) { delete static_cast<MessageTag*>(tag); }, GConnectFlags{});
  }

  static void requestRead(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<Connections*>(data);
    // A status set already is libsoup's own refusal (an encoded NUL or "..").
    const guint status = soup_server_message_get_status(message);
    if (status == SOUP_STATUS_BAD_REQUEST) setBody(message, plainText, "bad request\n");
    if (Connection* c = self->find(message)) self->enter(*c, Phase::answering);
  }

  static void requestFinished(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<Connections*>(data);
    if (Connection* c = self->find(message)) self->enter(*c, Phase::waiting);
  }

  static void handleRequest(SoupServer*, SoupServerMessage* message, const char* path,
                              GHashTable*, gpointer self) {
    const auto* server = static_cast<const StudioServer*>(self);
    // A repeated Host header comes back joined with ", " and so never matches.
    const char* host =
        soup_message_headers_get_list(soup_server_message_get_request_headers(message), "Host");
    const std::string target = targetAuthority(message);
    const Reply reply =
        answer(soup_server_message_get_method(message), path ? path : "",
               host ? std::optional<std::string_view>(host) : std::nullopt, server->port(), target);

    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    setSecurityHeaders(headers);
    if (reply.listsAllowedMethods) setHeader(headers, "Allow", allowedMethods);
    // Clients wait in the listen queue: this connection gives its slot up.
    if (server->connections_ && server->connections_->crowded) setHeader(headers, "Connection", "close");
    soup_server_message_set_status(message, reply.status, nullptr);
    setBody(message, reply.contentType, reply.body);
  }

  static void messageDisconnected(SoupServerMessage*, gpointer data) {
    const auto* tag = static_cast<const MessageTag*>(data);
    if (const std::shared_ptr<Connections> owner = tag->owner.lock()) owner->forget(tag->id);
  }
};

StudioServer::StudioServer(StudioServerLimits limits) : limits_(limits) {}

StudioServer::~StudioServer() { stop(); }

std::uint16_t StudioServer::start(std::uint16_t port) {
  if (server_) throw std::runtime_error("the studio server is already listening");
  const std::string where = "127.0.0.1:" + std::to_string(port);
  GError* error = nullptr;
  auto fail = [&](GSocket* socket) {
    std::string reason = "cannot listen on " + where + ": " + oneLine(error ? error->message : nullptr);
    g_clear_error(&error);
    if (socket) g_object_unref(socket);
    throw std::runtime_error(reason);
  };

  // Our own listening socket, because libsoup's keeps GLib's backlog of 10. It is
  // bound to the loopback address only, never to all interfaces.
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  if (!socket) fail(nullptr);
  g_socket_set_listen_backlog(socket, limits_.listenBacklog);
  g_socket_set_blocking(socket, FALSE);  // accept() until the queue is empty
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, port);
  g_object_unref(loopback);
  const bool bound = g_socket_bind(socket, address, TRUE, &error);
  g_object_unref(address);
  if (!bound || !g_socket_listen(socket, &error)) fail(socket);

  SoupServer* server = soup_server_new(nullptr, nullptr);
  // "*" is libsoup's separate path for "OPTIONS *"; it gets our answer too.
  soup_server_add_handler(server, nullptr, Connections::handleRequest, this, nullptr);
  soup_server_add_handler(server, "*", Connections::handleRequest, this, nullptr);
  GSocket* keepAlive = unreachableListener(&error);
  const bool kept = keepAlive && soup_server_listen_socket(server, keepAlive, SoupServerListenOptions{}, &error);
  if (keepAlive) g_object_unref(keepAlive);
  if (!kept) {
    g_object_unref(server);
    fail(socket);
  }
  auto connections = std::make_shared<Connections>(limits_, server, socket);
  connections->self = connections;
  g_signal_connect(server, "request-started", G_CALLBACK(Connections::requestStarted),
                   connections.get());
  g_signal_connect(server, "request-read", G_CALLBACK(Connections::requestRead), connections.get());
  g_signal_connect(server, "request-finished", G_CALLBACK(Connections::requestFinished),
                   connections.get());
  g_signal_connect(server, "request-aborted", G_CALLBACK(Connections::requestFinished),
                   connections.get());
  server_ = server;
  connections_ = std::move(connections);

  addresses_.clear();
  if (GSocketAddress* local = g_socket_get_local_address(socket, nullptr)) {
    auto* inet = G_INET_SOCKET_ADDRESS(local);
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    port_ = g_inet_socket_address_get_port(inet);
    addresses_.push_back(std::string(text) + ":" + std::to_string(port_));
    g_free(text);
    g_object_unref(local);
  }
  g_object_unref(socket);
  return port_;
}

void StudioServer::stop() {
  if (!server_) return;
  // Closes every client and the listening socket; libsoup would leave the
  // connections it has lost track of open.
  g_signal_handlers_disconnect_by_data(server_, connections_.get());
  connections_.reset();
  soup_server_disconnect(server_);
  g_object_unref(server_);
  server_ = nullptr;
  port_ = 0;
  addresses_.clear();
}

struct StudioServerThread::Worker {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::uint16_t port = 0;
  std::vector<std::string> addresses;
  std::thread thread;

  ~Worker() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void run(std::uint16_t requested, StudioServerLimits limits, std::promise<void>& listening) {
    g_main_context_push_thread_default(context);
    {
      StudioServer server(limits);
      try {
        port = server.start(requested);
        addresses = server.listeningAddresses();
        listening.set_value();
      } catch (...) {
        listening.set_exception(std::current_exception());
        g_main_context_pop_thread_default(context);
        return;
      }
      g_main_loop_run(loop);
    }
    // Let the closed connections' sources finish before the context goes away.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }
};

StudioServerThread::StudioServerThread(std::uint16_t port, StudioServerLimits limits)
    : worker_(std::make_unique<Worker>()) {
  std::promise<void> listening;
  std::future<void> ready = listening.get_future();
  worker_->thread =
      std::thread([this, port, limits, &listening] { worker_->run(port, limits, listening); });
  try {
    ready.get();
  } catch (...) {
    worker_->thread.join();
    throw;
  }
}

StudioServerThread::~StudioServerThread() {
  // Quit from inside the loop, which also covers a loop that has not started yet.
  g_main_context_invoke(
      worker_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      worker_->loop);
  worker_->thread.join();
}

std::uint16_t StudioServerThread::port() const { return worker_->port; }

const std::vector<std::string>& StudioServerThread::listeningAddresses() const {
  return worker_->addresses;
}

}  // namespace HalvaneStudio
