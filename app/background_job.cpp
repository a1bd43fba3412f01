#include "background_job.h"

#include "wait_cursor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <system_error>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace forms {

namespace {

// Shorter work shows no window: it would only flash.
constexpr int shownAfterMs = 500;
// Often enough for a bar that moves smoothly.
constexpr int barUpdateMs = 100;

std::function<void(const JobProgress&)>& stepHook() {
    static std::function<void(const JobProgress&)> hook;
    return hook;
}

class ProgressWindow : public QDialog {
public:
    ProgressWindow(QWidget* owner, const QString& label, JobProgress& progress)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_progress(progress) {
        setWindowTitle(QCoreApplication::applicationName());
        setWindowModality(Qt::ApplicationModal);
        auto* const text = new QLabel(label, this);
        text->setTextFormat(Qt::PlainText); // a label names a file: "<b>.txt" is no markup
        auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        m_cancel = buttons->button(QDialogButtonBox::Cancel);
        auto* const layout = new QVBoxLayout(this);
        layout->addWidget(text);
        layout->addWidget(&m_bar);
        layout->addWidget(buttons);
        m_bar.setMinimumWidth(320);
        m_bar.setTextVisible(false);
        // Cancel and Escape both reject the dialog.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(&m_updates, &QTimer::timeout, this, &ProgressWindow::showProgress);
        m_updates.start(barUpdateMs);
        showProgress();
    }

    // The window stays until the job has stopped: closed before, it would let input reach the
    // windows the job is working for.
    void reject() override {
        if (m_progress.isPastStopping())
            return;
        m_progress.askStop();
        showProgress();
    }

private:
    void showProgress() {
        m_cancel->setEnabled(!m_progress.isPastStopping() && !m_progress.stopAsked());
        const std::uint64_t total = m_progress.total();
        if (total == 0 || m_progress.stopAsked()) {
            m_bar.setRange(0, 0); // moves without telling how far
            return;
        }
        m_bar.setRange(0, 1000);
        m_bar.setValue(int(std::min<std::uint64_t>(m_progress.done() * 1000 / total, 1000)));
    }

    JobProgress& m_progress;
    QPushButton* m_cancel;
    QProgressBar m_bar{this};
    QTimer m_updates{this};
};

} // namespace

bool JobProgress::report(std::uint64_t done, std::uint64_t total) {
    m_done = done;
    m_total = total;
    if (stepHook())
        stepHook()(*this);
    return !m_stop;
}

void JobProgress::pastStopping() {
    m_pastStopping = true;
    if (stepHook())
        stepHook()(*this);
}

void setJobStepHook(std::function<void(const JobProgress&)> hook) {
    stepHook() = std::move(hook);
}

void runJob(QWidget* owner, const QString& label, const std::function<void(JobProgress&)>& job) {
    const WaitCursor busy(owner);
    JobProgress progress;
    // Events are taken here, not by a nested QEventLoop: one of those returns at once once the
    // application is quitting, and this must not return before the job has.
    QObject waker;
    std::atomic<bool> finished = false;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            job(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection); // wakes the loop below
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        // No thread to be had (the process at its limit): the work holds this one instead.
        job(progress);
        return;
    }

    // At first the loop only paints: input waits for the job, as it would for work done here.
    bool due = false;
    QTimer shown;
    shown.setSingleShot(true);
    QObject::connect(&shown, &QTimer::timeout, [&due] { due = true; });
    shown.start(shownAfterMs);
    while (!finished && !due)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The window takes the input now: modal, it keeps it from every other window.
        ProgressWindow window(owner, label, progress);
        window.show();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace forms
