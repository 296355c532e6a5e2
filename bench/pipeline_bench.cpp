// The buffer handler on one second of PCM, without and with the encode step,
// beside bare libmp3lame encoding the same PCM with the same settings, and the
// loudness measurement of a second beside them.

#include "recording/Loudness.h"
#include "recording/RecordingPipeline.h"

#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace kalvo;

// Two tones and some noise: closer to programme material than a pure sine.
std::vector<std::int16_t> ProgrammeSecond()
{
    std::vector<std::int16_t> pcm(44100 * 2);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 600.0);
    for (int i = 0; i < 44100; ++i) {
        const double t = i / 44100.0;
        const double v = 6000 * std::sin(2 * std::numbers::pi * 440 * t) +
                         3000 * std::sin(2 * std::numbers::pi * 2750 * t);
        pcm[2 * i] = static_cast<std::int16_t>(v + noise(rng) + 40);
        pcm[2 * i + 1] = static_cast<std::int16_t>(0.7 * v + noise(rng) - 25);
    }
    return pcm;
}

struct Bench {
    explicit Bench(bool save)
    {
        folder = std::filesystem::temp_directory_path() / "kalvo-bench";
        std::filesystem::create_directories(folder);
        settings.SaveFiles = save;
        settings.EvenHours = false;
        settings.Interval = "00:10:00";
        log.Publish(1);
        pipeline.SetOutputFolder(folder.string() + "/");
        clock.Set(EncodeDateTime(2024, 5, 1, 12, 0, 0));
        pipeline.PrepareRecording();
    }
    ~Bench()
    {
        pipeline.EncoderFinish();
        std::filesystem::remove_all(folder);
    }
    void Second(std::vector<std::int16_t>& pcm)
    {
        clock.AdvanceMs(1000);
        std::int32_t size = static_cast<std::int32_t>(pcm.size() * 2);
        pipeline.AudioIn1BufferFilled(pcm.data(), size);
        while (log.Take()) {}
    }
    std::filesystem::path folder;
    RecorderSettings settings;
    ManualClock clock;
    LogChannel log;
    RecordingPipeline pipeline{settings, clock, log, PipelineOutputs{}};
};

void BM_HandlerWithoutEncoding(benchmark::State& state)
{
    Bench bench(false);
    auto pcm = ProgrammeSecond();
    for (auto _ : state) {
        bench.Second(pcm);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 176400);
}
BENCHMARK(BM_HandlerWithoutEncoding)->Unit(benchmark::kMicrosecond);

void BM_HandlerWithEncoding(benchmark::State& state)
{
    Bench bench(true);
    const auto source = ProgrammeSecond();
    auto pcm = source;
    for (auto _ : state) {
        state.PauseTiming();
        pcm = source; // DC removal changes the buffer in place
        state.ResumeTiming();
        bench.Second(pcm);
    }
    state.SetBytesProcessed(state.iterations() * 176400);
}
BENCHMARK(BM_HandlerWithEncoding)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The loudness measurement of one second (libebur128 with true peaks), which
// the buffer handler adds to the encode step above: compare the two.
void BM_LoudnessOfASecond(benchmark::State& state)
{
    const std::vector<std::int16_t> pcm = ProgrammeSecond();
    std::size_t seconds = 0;
    LoudnessMeter meter([&](const LevelSecond&) { ++seconds; });
    std::int64_t now = 0;
    for (auto _ : state) {
        now += 1000;
        meter.Add(pcm.data(), 44100, now);
    }
    benchmark::DoNotOptimize(seconds);
}
BENCHMARK(BM_LoudnessOfASecond)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Ten minutes of buffers with an encoder that cannot restart (a mode no library
// knows): the handler's time per buffer in the first and in the last minute.
// A backlog that grew without bound once made the last minute 9 times slower.
void BM_HandlerWithEncoderDownTenMinutes(benchmark::State& state)
{
    const auto source = ProgrammeSecond();
    double firstMinuteMs = 0, lastMinuteMs = 0;
    for (auto _ : state) {
        Bench bench(true);
        auto pcm = source;
        bench.Second(pcm);
        bench.settings.Mode = Mp3Mode::None;
        for (int second = 0; second < 600; ++second) {
            pcm = source;
            const auto start = std::chrono::steady_clock::now();
            bench.Second(pcm);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (second < 60)
                firstMinuteMs += ms / 60;
            else if (second >= 540)
                lastMinuteMs += ms / 60;
        }
    }
    state.counters["first_minute_ms_per_buffer"] = firstMinuteMs / state.iterations();
    state.counters["last_minute_ms_per_buffer"] = lastMinuteMs / state.iterations();
}
BENCHMARK(BM_HandlerWithEncoderDownTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLame(benchmark::State& state)
{
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, 44100);
    lame_set_out_samplerate(gf, 44100);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 128);
    lame_set_quality(gf, 2);
    lame_set_error_protection(gf, 1);
    lame_set_copyright(gf, 1);
    lame_set_original(gf, 1);
    lame_set_extension(gf, 1);
    lame_set_bWriteVbrTag(gf, 0);
    lame_init_params(gf);
    const auto pcm = ProgrammeSecond();
    std::vector<unsigned char> out(8640);
    for (auto _ : state) {
        for (int frame = 0; frame + 1152 <= 44100; frame += 1152) {
            const int n = lame_encode_buffer_interleaved(gf, const_cast<short*>(pcm.data() + 2 * frame), 1152,
                                                         out.data(), static_cast<int>(out.size()));
            benchmark::DoNotOptimize(n);
        }
    }
    lame_close(gf);
    state.SetBytesProcessed(state.iterations() * 176400);
}
BENCHMARK(BM_BareLame)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
