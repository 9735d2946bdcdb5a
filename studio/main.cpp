// SPDX-License-Identifier: Apache-2.0
// halvane-studio: serves the studio pages on 127.0.0.1 until SIGINT or SIGTERM.

#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "studio/studio_server.h"

namespace {

constexpr const char* usage = "usage: halvane-studio [--port N]   (N in 0..65535; 0 picks a free port)\n";

bool parsePort(std::string_view text, std::uint16_t& port) {
  // At most five characters: from_chars would take any run of leading zeros.
  if (text.size() > 5) return false;
  std::uint16_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return false;
  port = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = HalvaneStudio::defaultPort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--port" && i + 1 < argc && parsePort(argv[i + 1], port)) {
      ++i;
      continue;
    }
    std::fprintf(stderr, "halvane-studio: bad argument '%s'\n%s", argv[i], usage);
    return 2;
  }

  // Blocked before the server's thread starts, so that it inherits the mask and
  // the signals wait for sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  HalvaneStudio::StudioServer server;
  try {
    port = server.start(port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvane-studio: %s\n", e.what());
    return 1;
  }
  std::printf("http://127.0.0.1:%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  return 0;
}
