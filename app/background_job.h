// A long piece of work (reading or writing a large document) on a thread of its own, while the
// windows go on painting.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QWidget;

namespace forms {

// How far a job has got, and whether the user asked it to stop; shared by the job's thread and
// the window's.
class JobProgress {
public:
    // From the job: `done` of `total` (0 when not known). False once the user asked it to stop.
    bool report(std::uint64_t done, std::uint64_t total);
    bool stopAsked() const noexcept { return m_stop; }
    void askStop() noexcept { m_stop = true; }
    // From the job: what is left can no longer be stopped (the Cancel button goes grey).
    void pastStopping();
    bool isPastStopping() const noexcept { return m_pastStopping; }
    std::uint64_t done() const noexcept { return m_done; }
    std::uint64_t total() const noexcept { return m_total; }

private:
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pastStopping{false};
};

// Runs `job` on a thread of its own under the wait cursor, and returns when it has returned
// (an exception it threw is thrown here). Meanwhile this thread runs its event loop, so the
// windows repaint, but no user input reaches them: what is typed then is taken once the job is
// over, as if the work had held the thread. A job that goes on for more than a moment shows a
// modal window over `owner` with `label`, how far the job has got and a Cancel button; Cancel
// or Escape asks the job to stop.
void runJob(QWidget* owner, const QString& label, const std::function<void(JobProgress&)>& job);

// Tests hold a job at its steps: `hook` runs on the job's thread at every report, before the
// report looks whether to stop, and once the job is past stopping. Empty for none.
void setJobStepHook(std::function<void(const JobProgress&)> hook);

} // namespace forms
