/*
 * Takes a series of camera frames at a set interval and saves each whole one to a folder. start()
 * checks the folder, stores the settings and arms a single-shot timer; turn() then waits until the
 * frame is due and the camera is free, takeOne() takes and saves it, and scheduleNext() arms the
 * timer again or ends the series. The flags taking_, waiting_ and finished_ together with series_
 * hold the progress, and refresh() derives the texts from them. A stop during a frame is only a
 * request, and takeOne() completes it.
 */
#include "panels/frame_series_window.h"

#include "capture/series_file.h"
#include "files/atomic_file.h"
#include "panels/user_settings.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace nocta {

namespace {
// How often a frame that waits for the line looks again.
constexpr int kRecheckMs = 100;
// The remaining time is shown in whole seconds, so one refresh a second keeps it current.
constexpr int kCountdownMs = 1000;
constexpr int kDefaultIntervalSeconds = 10;
constexpr int kDefaultCount = 10;

// The constructor reads these keys; start() writes them, and only after the folder has passed its
// check.
const QString kIntervalKey = QStringLiteral("series/intervalSeconds");
const QString kCountKey = QStringLiteral("series/count");
const QString kFolderKey = QStringLiteral("series/folder");
// The macro only marks the text for translation; tr() looks it up at run time, so the context
// named here must stay the class's full name.
const char* const kStart = QT_TRANSLATE_NOOP("nocta::FrameSeriesWindow", "Начать");
const char* const kStop = QT_TRANSLATE_NOOP("nocta::FrameSeriesWindow", "Стоп");

// Selectable text lets the operator copy a file name or an error message.
QLabel* newLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

FrameSeriesWindow::FrameSeriesWindow(SeriesCamera camera, QString defaultFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      camera_(std::move(camera)),
      defaultFolder_(std::move(defaultFolder)),
      interval_(new QSpinBox(this)),
      count_(new QSpinBox(this)),
      folder_(new QLineEdit(this)),
      browse_(new QPushButton(tr("Обзор…"), this)),
      startStop_(new QPushButton(tr(kStart), this)),
      state_(newLabel("seriesState", this)),
      counts_(newLabel("seriesCounts", this)),
      lastFile_(newLabel("seriesLastFile", this)),
      problem_(newLabel("seriesProblem", this)),
      turn_(new QTimer(this)),
      countdown_(new QTimer(this)) {
    setObjectName(QStringLiteral("frameSeries"));
    setWindowTitle(tr("  Серия кадров"));

    interval_->setObjectName(QStringLiteral("seriesInterval"));
    interval_->setRange(0, SeriesPlan::kMaxIntervalSeconds);
    interval_->setSuffix(tr(" с"));
    interval_->setToolTip(
        tr("От начала одного кадра до начала следующего; после "
           "кадра, что шёл дольше, следующий начнётся сразу"));
    count_->setObjectName(QStringLiteral("seriesCount"));
    count_->setRange(0, SeriesPlan::kMaxCount);
    // Shown in place of 0, the lowest value, which stands for a series without a set length;
    // ofCount() then leaves out the total.
    count_->setSpecialValueText(tr("до остановки"));
    folder_->setObjectName(QStringLiteral("seriesFolder"));
    startStop_->setObjectName(QStringLiteral("seriesStart"));
    auto* close = new QPushButton(tr("Закрыть"), this);

    const auto settings = userSettings();
    // QSpinBox pulls a stored value outside the range to the nearest bound, which is why the
    // ranges are set before this.
    interval_->setValue(settings->value(kIntervalKey, kDefaultIntervalSeconds).toInt());
    count_->setValue(settings->value(kCountKey, kDefaultCount).toInt());
    folder_->setText(
        QDir::toNativeSeparators(settings->value(kFolderKey, defaultFolder_).toString()));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse_);
    // Two lines of their own: a wrapped label in a form row gets cut at some widths.
    auto* names =
        new QLabel(tr("Nocta_A<адрес>_<дата>_<время>_<номер>.bmp,\nне поверх других файлов"), this);
    names->setEnabled(false);             // a hint, in the muted colour
    names->setTextFormat(Qt::PlainText);  // "<address>" is no tag
    auto* form = new QFormLayout;
    form->addRow(tr("Кадр каждые:"), interval_);
    form->addRow(tr("Кадров:"), count_);
    form->addRow(tr("Папка:"), folderRow);
    form->addRow(tr("Имена:"), names);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(startStop_);
    buttons->addWidget(close);

    QPalette red = problem_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    problem_->setPalette(red);
    auto* layout = new QVBoxLayout(this);
    // The window grows with the progress lines as they appear, never cutting one.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(form);
    layout->addWidget(state_);
    layout->addWidget(counts_);
    layout->addWidget(lastFile_);
    layout->addWidget(problem_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // A hidden label takes no room in the layout. refresh() shows the first two once a series
    // exists; the others appear when they have something to say.
    for (QLabel* label : {state_, counts_, lastFile_, problem_}) {
        label->hide();
    }
    resize(440, sizeHint().height());

    // Each pass sets the delay to the next one itself, so two turns are never pending at once.
    turn_->setSingleShot(true);
    // Qt's default coarse timer may be 5 percent off, which is half a second on a 10 s interval.
    turn_->setTimerType(Qt::PreciseTimer);
    countdown_->setInterval(kCountdownMs);
    connect(turn_, &QTimer::timeout, this, &FrameSeriesWindow::turn);
    connect(countdown_, &QTimer::timeout, this, &FrameSeriesWindow::refresh);
    connect(browse_, &QPushButton::clicked, this, &FrameSeriesWindow::chooseFolder);
    connect(startStop_, &QPushButton::clicked, this, [this] {
        if (running()) {
            stop();
        } else {
            start();
        }
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

FrameSeriesWindow::~FrameSeriesWindow() = default;

// Fills in the fields only. A running series keeps the plan it was started with, and the new
// values count from the next start().
void FrameSeriesWindow::setPlan(int intervalSeconds, int count, const QString& folder) {
    interval_->setValue(intervalSeconds);
    count_->setValue(count);
    folder_->setText(QDir::toNativeSeparators(folder));
}

// Returns true for a series that already runs, without restarting it. When the folder is refused
// it returns false before anything is stored, so the previous series' state and counts stay as
// they were.
bool FrameSeriesWindow::start() {
    if (running()) {
        return true;
    }
    const QString folder = QDir::fromNativeSeparators(folder_->text().trimmed());
    problem_->hide();
    QString error;
    if (folder.isEmpty() || !folderTakesFiles(folder, error)) {
        problem_->setText(tr("Папка %1 не принимает файлы: %2")
                              .arg(QDir::toNativeSeparators(folder),
                                   folder.isEmpty() ? tr("не выбрана") : error));
        problem_->show();
        return false;
    }
    const auto settings = userSettings();
    settings->setValue(kIntervalKey, interval_->value());
    settings->setValue(kCountKey, count_->value());
    settings->setValue(kFolderKey, folder);

    // The absolute path is fixed here, so a relative entry keeps its meaning even if the working
    // directory changes during the series.
    folderInUse_ = QFileInfo(folder).absoluteFilePath();
    // The interval becomes milliseconds in 64 bits, which a long one cannot overflow: 10 s gives
    // 10000.
    series_.emplace(SeriesPlan{interval_->value() * std::int64_t{1000}, count_->value()});
    clock_.start();
    finished_ = false;
    saved_ = 0;
    failed_ = 0;
    lastFile_->hide();
    setEditable(false);
    countdown_->start();
    // The first turn comes from the event loop, so start() returns before any frame is taken.
    turn_->start(0);
    refresh();
    return true;
}

void FrameSeriesWindow::stop() {
    if (!running()) {
        return;
    }
    // Marked before anything else, because takeOne() and stateText() tell the series' own stop
    // from other endings by it.
    series_->stop();
    // takeOne() still uses series_ once take() returns. Finishing here would unlock the start
    // button and let a new series replace it under that call.
    if (taking_) {
        // The frame ends after the read under way; the series ends when it has.
        camera_.stopFrame();
        refresh();
        return;
    }
    finish();
}

void FrameSeriesWindow::turn() {
    if (!running() || taking_) {
        return;
    }
    // The time left is checked again on each pass, so a timer that fires early only waits out the
    // rest.
    if (const std::int64_t wait = series_->msToNext(clock_.elapsed()); wait > 0) {
        turn_->start(static_cast<int>(wait));
        return;
    }
    // Another exchange, or a box that waits for the operator: the frame takes its turn after.
    waiting_ = camera_.mustWait();
    // The frame has not been started yet, so it keeps its number however long it waits.
    if (waiting_) {
        turn_->start(kRecheckMs);
        refresh();
        return;
    }
    takeOne();
}

void FrameSeriesWindow::takeOne() {
    // Number and time are fixed before the take, so the file name tells when the frame began, not
    // when it was finished.
    const int number = series_->start(clock_.elapsed());
    const QDateTime at = QDateTime::currentDateTime();
    taking_ = true;
    refresh();
    const FrameTaken taken = camera_.take();
    taking_ = false;
    // Nothing is saved or counted in this case, even if the frame came whole.
    if (taken.closed) {
        series_->stop();
        finish();
        return;
    }

    // One frame can bring two messages, its own failure and a file error, so they are collected
    // and shown together.
    QStringList problems;
    if (taken.whole) {
        QString savedAs;
        QString error;
        if (saveSeriesFrame(taken.frame, folderInUse_, seriesFrameStem(taken.address, at, number),
                            savedAs, error)) {
            ++saved_;
            lastFile_->setText(tr("Последний: %1").arg(QFileInfo(savedAs).fileName()));
            lastFile_->setToolTip(QDir::toNativeSeparators(savedAs));
            lastFile_->show();
        } else {
            ++failed_;
            problems << tr("Кадр %1 не записан: %2").arg(number).arg(error);
        }
    } else if (taken.stopped && series_->stopped()) {
        // The series' own stop cut this frame short: it is neither a frame nor a failure.
    } else {
        ++failed_;
        problems << (taken.portClosed ? tr("Кадр %1: порт закрыт").arg(number)
                     : taken.stopped  ? tr("Кадр %1 остановлен").arg(number)
                                      : tr("Кадр %1: %2").arg(number).arg(taken.label));
    }
    // Reported beside the frame's own result and not added to the failures, since the frame itself
    // may have been saved.
    if (!taken.fileError.isEmpty()) {
        problems << taken.fileError;
    }
    // A frame without problems leaves the last message standing; only a newer one replaces it, or
    // the next start() hides it.
    if (!problems.isEmpty()) {
        problem_->setText(problems.join(QLatin1Char('\n')));
        problem_->show();
    }
    scheduleNext();
}

void FrameSeriesWindow::scheduleNext() {
    if (!series_->more()) {
        finish();
        return;
    }
    turn_->start(static_cast<int>(series_->msToNext(clock_.elapsed())));
    refresh();
}

// Keeps series_, so the final state and the counts stay readable until the next start. refresh()
// comes last because its texts depend on the flags set here.
void FrameSeriesWindow::finish() {
    finished_ = true;
    waiting_ = false;
    turn_->stop();
    countdown_->stop();
    setEditable(true);
    refresh();
}

// Frame 3 of a plan for 10 reads "3 из 10"; with a count of 0 it is just "3". Needs series_ to
// hold a value.
QString FrameSeriesWindow::ofCount(int number) const {
    const int count = series_->plan().count;
    return count == 0 ? QString::number(number) : tr("%1 из %2").arg(number).arg(count);
}

// The order of the checks matters: a finished series outranks a frame under way, and that outranks
// waiting. Only when none applies is the countdown shown.
QString FrameSeriesWindow::stateText() const {
    if (!series_) {
        return {};
    }
    if (finished_) {
        return series_->stopped() ? tr("Серия остановлена") : tr("Серия закончена");
    }
    if (taking_) {
        return series_->stopped() ? tr("Кадр %1: останавливается").arg(ofCount(series_->started()))
                                  : tr("Кадр %1: идёт загрузка").arg(ofCount(series_->started()));
    }
    // takeOne() has the series count a frame before taking it, so between frames the coming one is
    // one further.
    const int next = series_->started() + 1;
    if (waiting_) {
        return tr("Кадр %1 ждёт: идёт обмен с камерой").arg(ofCount(next));
    }
    const std::int64_t ms = series_->msToNext(clock_.elapsed());
    // Rounded up: 2001 ms reads as 3 s and 1 ms as 1 s, so 0 appears only when the frame is due.
    return tr("Кадр %1 через %2 с").arg(ofCount(next)).arg((ms + 999) / 1000);
}

QString FrameSeriesWindow::countsText() const {
    return series_ ? tr("Записано: %1, не удалось: %2").arg(saved_).arg(failed_) : QString();
}

void FrameSeriesWindow::refresh() {
    state_->setText(stateText());
    counts_->setText(countsText());
    state_->setVisible(series_.has_value());
    counts_->setVisible(series_.has_value());
    startStop_->setText(running() ? tr(kStop) : tr(kStart));
}

// The plan is copied at the start, so edits during a series would have no effect on it; the start
// and stop button is left out and stays usable.
void FrameSeriesWindow::setEditable(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(interval_), static_cast<QWidget*>(count_),
                       static_cast<QWidget*>(folder_), static_cast<QWidget*>(browse_)}) {
        w->setEnabled(on);
    }
}

void FrameSeriesWindow::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Папка для серии"), QDir::fromNativeSeparators(folder_->text()));
    // A cancelled dialog returns an empty string, and the folder entered before is kept.
    if (!chosen.isEmpty()) {
        folder_->setText(QDir::toNativeSeparators(chosen));
    }
}

// With a frame under way stop() returns before that frame has ended. The window closes at once and
// takeOne() finishes the series later, so the object must live until then.
void FrameSeriesWindow::closeEvent(QCloseEvent* event) {
    // No series runs out of sight: closing the window is its stop.
    stop();
    event->accept();
}

}  // namespace nocta
