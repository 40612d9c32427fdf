// Coding of service messages: a page reply carrying a rendered page, and a typical generation reply.
#include <benchmark/benchmark.h>

#include "services/ServiceMessages.h"

namespace {

qor::PageReply pageWithImage(std::size_t bytes) {
    qor::PageReply reply;
    reply.png = qor::Bytes(bytes);
    // Keeps bits 24 to 31 of the product, which gives varied bytes that are the same on every run:
    // i = 1 gives 158, i = 2 gives 60. The result is payload only, not a readable PNG.
    for (std::size_t i = 0; i < bytes; ++i) (*reply.png)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    reply.lines.assign(60, "A line of recognised text on the page, 12.50 EUR");
    return reply;
}

void BM_EncodePageReply(benchmark::State& state) {
    const auto reply = pageWithImage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qor::XPCCoding::encode(reply));
    // Counts the image bytes alone. The 60 text lines and the coding's own overhead are left out,
    // and decoding counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The image sizes are 256 KiB and 4 MiB.
BENCHMARK(BM_EncodePageReply)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_DecodePageReply(benchmark::State& state) {
    // Encoded once before the loop, so only decoding is timed.
    const auto blob = qor::XPCCoding::encode(pageWithImage(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(qor::XPCCoding::decode<qor::PageReply>(blob));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePageReply)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_GenerateReplyRoundTrip(benchmark::State& state) {
    qor::GenerateReply reply{.id = "chat-1"};
    reply.text = std::string(2000, 'x');
    reply.stop = qor::StopReason::endOfText;
    for (auto _ : state) {
        // Both directions are timed together, on a reply with 2,000 characters of text.
        benchmark::DoNotOptimize(qor::XPCCoding::decode<qor::GenerateReply>(qor::XPCCoding::encode(reply)));
    }
}
BENCHMARK(BM_GenerateReplyRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
