#include "FuzzTargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/MessageChannel.h"
#include "model/Problem.h"
#include "report/ResultReport.h"
#include "support/ReportChecks.h"

namespace quorl::fuzz {

namespace {

/// An anonymous in-memory file holding the input, reachable by a path.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view content) : fd_(memfd_create("quorlin", 0)) {
        std::size_t written = 0;
        while (fd_ >= 0 && written < content.size()) {
            const ssize_t n = write(fd_, content.data() + written, content.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

/// Captures every report text while it lives, instead of standard output.
class ReportCapture {
public:
    ReportCapture() {
        InstallWindowSink([this](const std::string& text) { text_ += text; });
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    ~ReportCapture() { InstallWindowSink({}); }
    std::string& text() { return text_; }

private:
    std::string text_;
};

std::string ReadInto(Problem& problem, std::string_view input) {
    MemoryFile file(input);
    if (!file.ok()) return "cannot create an in-memory file";
    problem.read(file.path());
    return {};
}

bool Encloses(const Problem& p, double x0, double x1, double y0, double y1) {
    return p.xMin <= x0 && x1 <= p.xMax && p.yMin <= y0 && y1 <= p.yMax;
}

std::string CheckModel(const Problem& p) {
    if (!p.dataReady) {
        if (!p.elements.empty() || !p.conductors.empty() || !p.points.empty() ||
            !p.lambdas.empty()) {
            return "a rejected input left a non-empty model";
        }
        return {};
    }
    if (p.lastConductor < 0) return "lastConductor is negative";
    if (p.conductors.size() != static_cast<std::size_t>(p.lastConductor) + 1) {
        return "conductor records do not match lastConductor";
    }
    if (!std::isfinite(p.xMin) || !std::isfinite(p.xMax) || !std::isfinite(p.yMin) ||
        !std::isfinite(p.yMax) || p.xMin > p.xMax || p.yMin > p.yMax) {
        return "bounding box is not a finite box";
    }
    std::vector<int> listed(p.elements.size(), 0);
    for (std::size_t k = 0; k < p.conductors.size(); ++k) {
        const Conductor& c = p.conductors[k];
        const double expected = k < p.lambdas.size() ? p.lambdas[k] : 0.1;
        if (c.lambda != expected) return "conductor lambda is not its given value";
        if (!c.elementIndices.empty() && !(c.lambda > 0.0 && std::isfinite(c.lambda))) {
            return "a conductor with elements has no usable lambda";
        }
        if (!std::is_sorted(c.elementIndices.begin(), c.elementIndices.end())) {
            return "conductor element list is not increasing";
        }
        for (std::int32_t index : c.elementIndices) {
            if (index < 0 || static_cast<std::size_t>(index) >= p.elements.size()) {
                return "conductor lists an element that does not exist";
            }
            if (p.elements[index].conductor != static_cast<std::int32_t>(k)) {
                return "conductor lists an element of another conductor";
            }
            ++listed[index];
        }
    }
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        const BoundaryElement& e = p.elements[i];
        if (listed[i] != 1) return "element not listed exactly once";
        if (e.kind < Segment || e.kind > Circle) return "element kind out of range";
        if (!(e.length > 0.0) || !std::isfinite(e.length))
            return "element length not positive and finite";
        if (e.IsDegenerate()) return "degenerate element accepted";
        const std::string* names[3] = {&e.pointName1, &e.pointName2, &e.pointName3};
        const double xs[3] = {e.x1, e.x2, e.x3};
        const double ys[3] = {e.y1, e.y2, e.y3};
        for (int n = 0; n < 3; ++n) {
            if (*names[n] == kNoPointName) continue;
            const auto found = p.points.find(*names[n]);
            if (found == p.points.end()) return "element names an undefined point";
            if (found->second.x != xs[n] || found->second.y != ys[n]) {
                return "element coordinates differ from its named point";
            }
        }
        double x0, x1, y0, y1;
        e.BoundingBox(x0, x1, y0, y1);
        if (!Encloses(p, x0, x1, y0, y1)) return "bounding box does not enclose an element";
    }
    return {};
}

}  // namespace

std::string CheckReader(std::string_view input) {
    ReportCapture capture;
    Problem problem;
    std::string failure = ReadInto(problem, input);
    if (failure.empty()) failure = CheckModel(problem);
    return failure;
}

std::string CheckSolver(std::string_view input) {
    ReportCapture capture;
    Problem problem;
    std::string failure = ReadInto(problem, input);
    if (!failure.empty() || !problem.dataReady) return failure;
    if (problem.elements.size() > static_cast<std::size_t>(kMaxFuzzElements) ||
        problem.lastConductor > kMaxFuzzConductor) {
        return {};
    }
    for (BoundaryElement& element : problem.elements) element.ni = 3 + (element.ni & 1);
    // One solve: the refinement loop of `tol` would go on to systems of 40000 unknowns.
    problem.tolerance = 0.0;

    capture.text().clear();
    const bool computed = ComputeWithReport(problem, SolverOptions{}, ChannelSink()).ok();
    if (computed && checks::ShowsNonFinite(capture.text())) {
        return "a successful run reported a non-finite number";
    }
    return {};
}

}  // namespace quorl::fuzz
