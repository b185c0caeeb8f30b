/*
 * Shows the traffic log in a window with filters, pause, saving and a running copy to a file.
 * Lines pass from the log through a list model and a filter into the view. The model stores no
 * text, just the range of line numbers it last announced, and sync() brings that range up to the
 * log's. A timer runs refresh() while the window is shown and not paused; refresh() syncs the
 * model and rebuilds the status line and the copy button from the log's state. User actions change
 * the log first and then call refresh() to show the result.
 */
#include "panels/traffic_log_window.h"

#include "traffic/traffic_log.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace nocta {

namespace {
constexpr int kRefreshMs = 200;

// Gives an enum value its own bit in a mask, so values must be smaller than the number of bits in
// an unsigned.
unsigned bit(auto value) {
    return 1u << static_cast<unsigned>(value);
}

void setBit(unsigned& bits, unsigned which, bool on) {
    bits = on ? bits | which : bits & ~which;
}
}  // namespace

TrafficLogModel::TrafficLogModel(const TrafficLog& log, QObject* parent)
    : QAbstractListModel(parent), log_(log) {}

// Gives the count announced by the last sync, not the log's present size: the view must hear of a
// change in rows before it sees one. Lines have no children, so a valid parent gives 0.
int TrafficLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant TrafficLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != DirectionRole && role != KindRole)) {
        return {};
    }
    const std::uint64_t seq = firstSeq_ + static_cast<std::uint64_t>(index.row());
    // A row whose line has left the log since the last sync (the view was paused) is blank.
    if (seq < log_.dropped() || seq >= log_.added()) {
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    const TrafficEntry& entry = log_.entry(static_cast<std::size_t>(seq - log_.dropped()));
    switch (role) {
        case DirectionRole:
            return static_cast<int>(entry.direction);
        case KindRole:
            return static_cast<int>(entry.kind);
        default:
            return entry.text;
    }
}

void TrafficLogModel::sync() {
    const std::uint64_t first = log_.dropped();
    const std::uint64_t end = log_.added();
    const std::uint64_t shownEnd = firstSeq_ + static_cast<std::uint64_t>(rows_);
    // Also true of a model with no rows when the log has dropped nothing, so the first fill goes
    // through the reset too.
    if (first >= shownEnd) {
        // Nothing shown is left (a clear, or more new lines than the log holds).
        beginResetModel();
        firstSeq_ = first;
        rows_ = static_cast<int>(end - first);
        endResetModel();
        return;
    }
    if (first > firstSeq_) {
        beginRemoveRows({}, 0, static_cast<int>(first - firstSeq_) - 1);
        // The count and the first number change together between the begin and end calls. Their
        // sum stays the same, so shownEnd is still right for the insertion below.
        rows_ -= static_cast<int>(first - firstSeq_);
        firstSeq_ = first;
        endRemoveRows();
    }
    if (end > shownEnd) {
        beginInsertRows({}, rows_, rows_ + static_cast<int>(end - shownEnd) - 1);
        rows_ += static_cast<int>(end - shownEnd);
        endInsertRows();
    }
}

void TrafficFilter::setShown(TrafficDirection direction, bool shown) {
    setBit(directions_, bit(direction), shown);
    // Rows already filtered are not tested again by themselves when a mask changes.
    invalidateRowsFilter();
}

void TrafficFilter::setShown(TrafficKind kind, bool shown) {
    setBit(kinds_, bit(kind), shown);
    invalidateRowsFilter();
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const QVariant direction = index.data(TrafficLogModel::DirectionRole);
    const QVariant kind = index.data(TrafficLogModel::KindRole);
    if (!direction.isValid() || !kind.isValid()) {
        return true;  // a blank row, on its way out
    }
    // A line needs both its direction and its kind switched on. With RX off, a reply from the
    // camera stays hidden even though replies are on.
    return (directions_ & (1u << direction.toUInt())) != 0 && (kinds_ & (1u << kind.toUInt())) != 0;
}

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_(log),
      model_(log, this),
      filter_(this),
      view_(new QListView(this)),
      pause_(new QCheckBox(tr("Пауза"), this)),
      fileCopy_(new QPushButton(tr("Писать в файл…"), this)),
      info_(new QLabel(this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(tr("Журнал обмена"));
    resize(960, 460);  // a frame block's line whole, beside its time

    // The view sees the model only through the filter, so its row numbers are the filter's, and
    // selecting all takes just the lines that pass.
    filter_.setSourceModel(&model_);
    view_->setObjectName(QStringLiteral("TrafficLines"));
    view_->setModel(&filter_);
    view_->setUniformItemSizes(true);  // the cost of a row does not grow with the log
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* copy = new QAction(tr("Копировать"), view_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcuts work only while the list has the focus; as actions of the list they also make
    // up its context menu.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TrafficLogWindow::copySelection);
    auto* all = new QAction(tr("Выделить всё"), view_);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    connect(all, &QAction::triggered, view_, &QListView::selectAll);
    view_->addActions({copy, all});
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);

    pause_->setObjectName(QStringLiteral("PauseBox"));
    auto* clear = new QPushButton(tr("Очистить"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    auto* save = new QPushButton(tr("Сохранить…"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    fileCopy_->setObjectName(QStringLiteral("FileCopyButton"));
    fileCopy_->setCheckable(true);
    info_->setObjectName(QStringLiteral("InfoLabel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addWidget(fileCopy_);
    buttons->addWidget(info_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(createFilterRow());
    layout->addWidget(view_, 1);

    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        // Shows at once what has gathered during the pause instead of waiting for the next tick.
        if (!on) {
            refresh();
        }
    });
    connect(clear, &QPushButton::clicked, this, &TrafficLogWindow::clearLog);
    connect(save, &QPushButton::clicked, this, &TrafficLogWindow::askAndSave);
    // clicked passes the button's new state as `start`. It is not emitted by setChecked(), so
    // refresh() can correct the button without opening the dialog again.
    connect(fileCopy_, &QPushButton::clicked, this, &TrafficLogWindow::askAndCopyToFile);
    timer_->setInterval(kRefreshMs);
    // The timer keeps ticking during a pause and the ticks are skipped here. It is started when
    // the window is shown, not in this constructor.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!paused()) {
            refresh();
        }
    });
    model_.sync();
}

QLayout* TrafficLogWindow::createFilterRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Показывать:"), this));
    // One helper serves both groups of boxes: the type of `what` decides which setShown() overload
    // is called.
    const auto addBox = [this, row](const char* name, const QString& text, const QString& tip,
                                    auto what) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        // Done before the connection, so the filter is not told. The filter's own initial masks
        // must therefore let everything through to agree with the boxes.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this, what](bool on) { setShown(what, on); });
        row->addWidget(box);
    };
    addBox("ShowTx", QStringLiteral("TX"), tr("от панели к камере"), TrafficDirection::Tx);
    addBox("ShowRx", QStringLiteral("RX"), tr("от камеры к панели"), TrafficDirection::Rx);
    addBox("ShowPort", QStringLiteral("--"), tr("события самого порта"), TrafficDirection::Port);
    row->addSpacing(16);
    addBox("ShowCommands", tr("команды"), tr("команды и запросы панели"), TrafficKind::Command);
    addBox("ShowReplies", tr("ответы"), tr("ответы камеры, кроме блоков кадра"),
           TrafficKind::Reply);
    addBox("ShowBlocks", tr("блоки кадра"), tr("блоки кадра и ответы на них"),
           TrafficKind::FrameBlock);
    addBox("ShowEvents", tr("события линии"),
           tr("открытие, скорость, очистка и закрытие порта, заметки программы"),
           TrafficKind::LineEvent);
    row->addStretch(1);
    return row;
}

void TrafficLogWindow::setShown(TrafficDirection direction, bool shown) {
    filter_.setShown(direction, shown);
}

void TrafficLogWindow::setShown(TrafficKind kind, bool shown) {
    filter_.setShown(kind, shown);
}

QString TrafficLogWindow::selectedText() const {
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    // The selection lists rows in the order they were picked, so they are sorted to make the text
    // follow the log.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) {
        lines << row.data().toString();
    }
    return lines.join(QLatin1Char('\n'));
}

void TrafficLogWindow::copySelection() {
    // With nothing selected the clipboard keeps what it had. The newline added below ends the last
    // line, which the join leaves open.
    if (const QString text = selectedText(); !text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text + QLatin1Char('\n'));
    }
}

bool TrafficLogWindow::paused() const {
    return pause_->isChecked();
}

void TrafficLogWindow::setPaused(bool paused) {
    // Goes through the box, so ending a pause from code causes the same refresh as a click, and
    // setting the present state does nothing.
    pause_->setChecked(paused);
}

// Does not look at the pause itself; the timer's handler does that before calling it.
void TrafficLogWindow::refresh() {
    QScrollBar* bar = view_->verticalScrollBar();
    // Must be read before the sync, since new rows move the maximum. The view then follows the end
    // only if it was already there, and an operator reading older lines is not pulled away.
    const bool atEnd = bar->value() == bar->maximum();
    model_.sync();
    if (atEnd) {
        view_->scrollToBottom();
    }
    // Counts the lines the log holds, including those the filter hides.
    QString text = tr("строк: %1").arg(log_.size());
    // The log decides, not the last click: if the copy failed to start or has stopped, the button
    // comes back up.
    fileCopy_->setChecked(log_.copyingToFile());
    if (log_.copyingToFile()) {
        text += tr("; пишется в файл ") + log_.filePath();
    } else if (!log_.fileError().isEmpty()) {
        text += tr("; копия в файл остановлена: ") + log_.fileError();
    }
    if (!copyResult_.isEmpty()) {
        text += QStringLiteral("; ") + copyResult_;
    }
    if (!saveResult_.isEmpty()) {
        text += QStringLiteral("; ") + saveResult_;
    }
    info_->setText(text);
}

// Empties the log itself, not just this view of it.
void TrafficLogWindow::clearLog() {
    log_.clear();
    model_.sync();
    refresh();
}

bool TrafficLogWindow::saveTo(const QString& path) {
    QString error;
    const bool saved = log_.saveTo(path, error);
    // Kept as a member because the status line is rebuilt on each refresh; the message stays until
    // the next save.
    saveResult_ =
        saved ? tr("записано: %1").arg(path) : tr("не могу записать %1: %2").arg(path, error);
    refresh();
    return saved;
}

bool TrafficLogWindow::startFileCopy(const QString& path) {
    QString error;
    const bool started = log_.copyToFile(path, error);
    // Success clears an earlier failure, since the status line then names the file being written.
    copyResult_ = started ? QString() : tr("не могу писать в файл: ") + error;
    refresh();
    return started;
}

void TrafficLogWindow::stopFileCopy() {
    log_.stopFileCopy();
    copyResult_.clear();
    refresh();
}

// The button has already changed its state when this runs, so each way out ends in a refresh that
// sets it by what the log really does.
void TrafficLogWindow::askAndCopyToFile(bool start) {
    if (!start) {
        stopFileCopy();
        return;
    }
    // Lines are appended: an existing file keeps what it holds.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Писать в файл"), QStringLiteral("nocta-traffic.txt"),
        tr("Текст (*.txt);;Все файлы (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        refresh();  // the button shows again what the log does
        return;
    }
    startFileCopy(path);
}

QString TrafficLogWindow::infoText() const {
    return info_->text();
}

void TrafficLogWindow::askAndSave() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Сохранить журнал"),
                                                      QStringLiteral("nocta-traffic.txt"),
                                                      tr("Текст (*.txt);;Все файлы (*)"));
    // Cancelling leaves the last save's message in place. Unlike the dialog for the running copy,
    // this one keeps its question about overwriting.
    if (!path.isEmpty()) {
        saveTo(path);
    }
}

void TrafficLogWindow::showEvent(QShowEvent* event) {
    // No ticks came while the window was hidden, so the rows are brought up to date before the
    // timer takes over.
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void TrafficLogWindow::hideEvent(QHideEvent* event) {
    timer_->stop();  // a hidden window costs nothing; showing it catches up
    QWidget::hideEvent(event);
}

}  // namespace nocta
