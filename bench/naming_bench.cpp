// Naming the pieces and building the converter's arguments for one path.

#include "conversion/converter_command.h"
#include "conversion/source_path.h"

#include <benchmark/benchmark.h>

namespace {

void name_and_arguments(benchmark::State& state) {
    const std::string path = "/home/user/Videos/Quarterly review 100% {final}.mov";
    for (auto _ : state) {
        const auto source = vorlo::split_source_path(path);
        auto argv = vorlo::converter_arguments("/usr/bin/ffmpeg", path, vorlo::output_pattern(source));
        benchmark::DoNotOptimize(argv);
    }
}
BENCHMARK(name_and_arguments);

}  // namespace
