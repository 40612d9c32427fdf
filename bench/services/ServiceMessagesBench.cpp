// Coding of service messages: a page reply carrying a rendered page, inside its blob as base64 and
// beside it as it crosses a connection, against a copy of its bytes; and a typical generation reply.
#include <benchmark/benchmark.h>

#include "services/Message.h"
#include "services/ServiceMessages.h"

namespace {

qor::PageReply pageWithImage(std::size_t bytes) {
    qor::PageReply reply;
    reply.png = qor::Bytes(bytes);
    for (std::size_t i = 0; i < bytes; ++i) (*reply.png)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    reply.lines.assign(60, "A line of recognised text on the page, 12.50 EUR");
    return reply;
}

void BM_EncodePageReply(benchmark::State& state) {
    const auto reply = pageWithImage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qor::MessageCoding::encode(reply));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodePageReply)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_DecodePageReply(benchmark::State& state) {
    const auto blob = qor::MessageCoding::encode(pageWithImage(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(qor::MessageCoding::decode<qor::PageReply>(blob));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePageReply)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// The same reply as it crosses a connection: its picture beside the blob. Each run codes a fresh
// copy, as the service codes the reply it has just made.
void BM_EncodePageMessage(benchmark::State& state) {
    const auto reply = pageWithImage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        qor::PageReply fresh = reply;
        state.ResumeTiming();
        benchmark::DoNotOptimize(qor::MessageCoding::encodeMessage(std::move(fresh)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodePageMessage)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_DecodePageMessage(benchmark::State& state) {
    const auto message = qor::MessageCoding::encodeMessage(pageWithImage(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        qor::Message received = message;
        state.ResumeTiming();
        benchmark::DoNotOptimize(qor::MessageCoding::decodeMessage<qor::PageReply>(std::move(received)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePageMessage)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// The floor of any coding: one copy of the picture's bytes.
void BM_CopyPageBytes(benchmark::State& state) {
    const qor::Bytes bytes = *pageWithImage(static_cast<std::size_t>(state.range(0))).png;
    for (auto _ : state) benchmark::DoNotOptimize(qor::Bytes(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyPageBytes)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_GenerateReplyRoundTrip(benchmark::State& state) {
    qor::GenerateReply reply{.id = "chat-1"};
    reply.text = std::string(2000, 'x');
    reply.stop = qor::StopReason::endOfText;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qor::MessageCoding::decode<qor::GenerateReply>(qor::MessageCoding::encode(reply)));
    }
}
BENCHMARK(BM_GenerateReplyRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
