#include "studio/studio_server.h"

#include <libsoup/soup.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "studio/routes.h"

namespace HalvaneStudio {

namespace {

void setHeader(SoupMessageHeaders* headers, const char* name, std::string_view value) {
  soup_message_headers_replace(headers, name, std::string(value).c_str());
}

void handleRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                   gpointer self) {
  const auto* server = static_cast<const StudioServer*>(self);
  // A repeated Host header comes back joined with ", " and so never matches.
  const char* host =
      soup_message_headers_get_list(soup_server_message_get_request_headers(message), "Host");
  const Reply reply =
      answer(soup_server_message_get_method(message), path ? path : "",
             host ? std::optional<std::string_view>(host) : std::nullopt, server->port());

  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  setHeader(headers, "Content-Security-Policy", contentSecurityPolicy);
  setHeader(headers, "X-Content-Type-Options", "nosniff");
  setHeader(headers, "Cache-Control", "no-store");
  setHeader(headers, "Referrer-Policy", "no-referrer");
  if (reply.listsAllowedMethods) setHeader(headers, "Allow", allowedMethods);
  soup_server_message_set_status(message, reply.status, nullptr);
  // Bodies are compiled-in and live as long as the process.
  soup_server_message_set_response(message, std::string(reply.contentType).c_str(),
                                   SOUP_MEMORY_STATIC, reply.body.data(), reply.body.size());
}

std::string oneLine(const char* text) {
  std::string line = text ? text : "unknown error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

StudioServer::~StudioServer() { stop(); }

std::uint16_t StudioServer::start(std::uint16_t port) {
  if (server_) throw std::runtime_error("the studio server is already listening");
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, nullptr, handleRequest, this, nullptr);
  GError* error = nullptr;
  // listen_local binds the loopback address only, never all interfaces.
  if (!soup_server_listen_local(server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string reason = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                         oneLine(error ? error->message : nullptr);
    g_clear_error(&error);
    g_object_unref(server);
    throw std::runtime_error(reason);
  }
  server_ = server;

  addresses_.clear();
  GSList* listeners = soup_server_get_listeners(server_);
  for (GSList* item = listeners; item; item = item->next) {
    GSocketAddress* local = g_socket_get_local_address(G_SOCKET(item->data), nullptr);
    if (!local) continue;
    if (G_IS_INET_SOCKET_ADDRESS(local)) {
      auto* inet = G_INET_SOCKET_ADDRESS(local);
      gchar* address = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
      port_ = g_inet_socket_address_get_port(inet);
      addresses_.push_back(std::string(address) + ":" + std::to_string(port_));
      g_free(address);
    }
    g_object_unref(local);
  }
  g_slist_free(listeners);
  return port_;
}

void StudioServer::stop() {
  if (!server_) return;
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

  void run(std::uint16_t requested, std::promise<void>& listening) {
    g_main_context_push_thread_default(context);
    {
      StudioServer server;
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

StudioServerThread::StudioServerThread(std::uint16_t port) : worker_(std::make_unique<Worker>()) {
  std::promise<void> listening;
  std::future<void> ready = listening.get_future();
  worker_->thread = std::thread([this, port, &listening] { worker_->run(port, listening); });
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
