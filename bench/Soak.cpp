// Soak run: computes input files over and over in one process through the batch
// start-up, and checks that every log is identical to the first one of its file and
// that the heap does not grow. Prints a summary; exit status 1 when a check fails.
//   quorl_soak [COUNT [FILE...]]   COUNT computations (default 1000), cycling through
//                                  the files (default: the shipped examples)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Startup.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Bytes the allocator has handed out and not got back.
long long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

long long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

long long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000;
    std::vector<fs::path> sources;
    for (int i = 2; i < argc; ++i) sources.emplace_back(argv[i]);
    if (sources.empty()) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUORL_SOURCE_DIR) / "examples")) {
            if (entry.path().extension() == ".quorlin") sources.push_back(entry.path());
        }
        std::sort(sources.begin(), sources.end());
    }
    if (count <= 0 || sources.empty()) {
        std::fprintf(stderr, "usage: quorl_soak [COUNT [FILE...]]\n");
        return 2;
    }

    // The report goes to standard output on every run: keep the soak's own summary
    // on the original standard output and send the reports to /dev/null.
    FILE* summary = fdopen(dup(STDOUT_FILENO), "w");
    if (!summary || !std::freopen("/dev/null", "w", stdout)) return 2;

    std::string pattern = (fs::temp_directory_path() / "quorl-soak-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    std::vector<std::string> inputs;
    for (const fs::path& source : sources) {
        inputs.push_back((dir / source.filename()).string());
        fs::copy_file(source, inputs.back(), fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> firstLogs(inputs.size());

    const std::size_t files = inputs.size();
    long failures = 0, mismatches = 0;
    long long heapAfterFirstRound = 0, residentAfterFirstRound = 0;
    long long heapLow = -1, heapHigh = -1;
    std::vector<long long> residentByQuarter;
    const auto start = std::chrono::steady_clock::now();
    for (long run = 0; run < count; ++run) {
        const std::size_t k = static_cast<std::size_t>(run) % files;
        const std::string& path = inputs[k];
        quorl::ProgramOptions options;
        options.input = path;
        const quorl::StartupDecision decision = quorl::StartBatch(options);
        if (!decision.finished || decision.exitStatus != quorl::kExitOk) ++failures;
        const std::string log = Slurp(path + ".log");
        if (static_cast<std::size_t>(run) < files) {
            firstLogs[k] = log;
        } else if (log != firstLogs[k]) {
            ++mismatches;
        }
        // Compare the heap at the same point of every round: after its last file.
        if (k + 1 == files) {
            const long long heap = HeapInUse();
            if (static_cast<std::size_t>(run) + 1 == files) {
                heapAfterFirstRound = heap;
                residentAfterFirstRound = ResidentKiB();
            }
            const long quartersDone = static_cast<long>(residentByQuarter.size());
            if (quartersDone < 4 && (run + 1) * 4 >= count * (quartersDone + 1)) {
                residentByQuarter.push_back(ResidentKiB());
            }
            heapLow = heapLow < 0 ? heap : std::min(heapLow, heap);
            heapHigh = std::max(heapHigh, heap);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long heapAtEnd = HeapInUse();
    if (residentByQuarter.size() < 4) residentByQuarter.push_back(ResidentKiB());
    fs::remove_all(dir);

    std::fprintf(summary,
                 "soak: %ld computations of %zu files in one process, %.1f s (%.1f ms each)\n",
                 count, files, seconds, 1000.0 * seconds / count);
    std::fprintf(summary,
                 "soak: failed runs %ld, logs differing from the first of their file %ld\n",
                 failures, mismatches);
    std::fprintf(summary,
                 "soak: heap in use after each round: first %lld B, lowest %lld B, highest %lld B; "
                 "at end %lld B\n",
                 heapAfterFirstRound, heapLow, heapHigh, heapAtEnd);
    std::fprintf(summary,
                 "soak: resident after the first round %lld KiB, at end %lld KiB, peak %lld KiB\n",
                 residentAfterFirstRound, ResidentKiB(), PeakResidentKiB());
    std::fprintf(summary, "soak: resident at the end of each quarter of the runs:");
    for (long long kib : residentByQuarter) std::fprintf(summary, " %lld KiB", kib);
    std::fprintf(summary, "\n");
    // A leak of even a few bytes per run shows as growth between rounds.
    const bool heapSteady = heapHigh - heapLow <= 64 * 1024;
    std::fprintf(summary, "soak: %s\n",
                 failures == 0 && mismatches == 0 && heapSteady ? "PASS" : "FAIL");
    std::fclose(summary);
    return failures == 0 && mismatches == 0 && heapSteady ? 0 : 1;
}
