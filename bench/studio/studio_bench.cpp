// SPDX-License-Identifier: Apache-2.0
// Per-request cost of the studio server on loopback: an in-process server on
// its own thread, driven over raw sockets. Time per iteration = one request.

#include <benchmark/benchmark.h>

#include <string>

#include "raw_http.h"
#include "studio/studio_server.h"

namespace {

HalvaneStudio::StudioServerThread& server() {
  static HalvaneStudio::StudioServerThread instance;
  return instance;
}

const char* const paths[] = {"/ide", "/halvane", "/assets/studio.js"};

// A page load from a browser that keeps its connection open.
void BM_GetKeepAlive(benchmark::State& state) {
  const std::uint16_t port = server().port();
  const char* path = paths[state.range(0)];
  state.SetLabel(path);
  const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\n\r\n";
  StudioTestKit::LoopbackConnection connection(port);
  for (auto _ : state) {
    if (!connection.send(request)) state.SkipWithError("send failed");
    const auto response = connection.readResponse();
    if (!response || response->status != 200) state.SkipWithError("bad response");
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetKeepAlive)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Connect, request, read to close: the worst case, one TCP handshake per request.
void BM_GetFreshConnection(benchmark::State& state) {
  const std::uint16_t port = server().port();
  const std::string request = StudioTestKit::requestText("GET", "/ide", port);
  for (auto _ : state) {
    const std::string raw = StudioTestKit::exchange(port, request);
    if (raw.rfind("HTTP/1.1 200", 0) != 0) state.SkipWithError("bad response");
    benchmark::DoNotOptimize(raw);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFreshConnection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
