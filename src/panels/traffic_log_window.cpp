#include "panels/traffic_log_window.h"

#include "traffic/traffic_log.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace nocta {

namespace {
constexpr int kRefreshMs = 200;
}  // namespace

TrafficLogModel::TrafficLogModel(const TrafficLog& log, QObject* parent)
    : QAbstractListModel(parent), log_(log) {}

int TrafficLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant TrafficLogModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const std::uint64_t seq = firstSeq_ + static_cast<std::uint64_t>(index.row());
    // A row whose line has left the log since the last sync (the view was paused) is blank.
    if (seq < log_.dropped() || seq >= log_.added()) {
        return QString();
    }
    return log_.line(static_cast<std::size_t>(seq - log_.dropped()));
}

void TrafficLogModel::sync() {
    const std::uint64_t first = log_.dropped();
    const std::uint64_t end = log_.added();
    const std::uint64_t shownEnd = firstSeq_ + static_cast<std::uint64_t>(rows_);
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

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_(log),
      model_(log, this),
      view_(new QListView(this)),
      pause_(new QCheckBox(QStringLiteral("Пауза"), this)),
      info_(new QLabel(this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(QStringLiteral("Журнал обмена"));
    resize(760, 420);

    view_->setObjectName(QStringLiteral("TrafficLines"));
    view_->setModel(&model_);
    view_->setUniformItemSizes(true);  // the cost of a row does not grow with the log
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    pause_->setObjectName(QStringLiteral("PauseBox"));
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    auto* save = new QPushButton(QStringLiteral("Сохранить…"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    info_->setObjectName(QStringLiteral("InfoLabel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addWidget(info_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);

    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            refresh();
        }
    });
    connect(clear, &QPushButton::clicked, this, &TrafficLogWindow::clearLog);
    connect(save, &QPushButton::clicked, this, &TrafficLogWindow::askAndSave);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!paused()) {
            refresh();
        }
    });
    model_.sync();
}

bool TrafficLogWindow::paused() const {
    return pause_->isChecked();
}

void TrafficLogWindow::setPaused(bool paused) {
    pause_->setChecked(paused);
}

void TrafficLogWindow::refresh() {
    QScrollBar* bar = view_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    model_.sync();
    if (atEnd) {
        view_->scrollToBottom();
    }
    QString text = QStringLiteral("строк: %1").arg(log_.size());
    if (!log_.fileError().isEmpty()) {
        text += QStringLiteral("; копия в файл остановлена: ") + log_.fileError();
    }
    if (!saveResult_.isEmpty()) {
        text += QStringLiteral("; ") + saveResult_;
    }
    info_->setText(text);
}

void TrafficLogWindow::clearLog() {
    log_.clear();
    model_.sync();
    refresh();
}

bool TrafficLogWindow::saveTo(const QString& path) {
    QString error;
    const bool saved = log_.saveTo(path, error);
    saveResult_ = saved ? QStringLiteral("записано: %1").arg(path)
                        : QStringLiteral("не могу записать %1: %2").arg(path, error);
    refresh();
    return saved;
}

QString TrafficLogWindow::infoText() const {
    return info_->text();
}

void TrafficLogWindow::askAndSave() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить журнал"), QStringLiteral("nocta-traffic.txt"),
        QStringLiteral("Text (*.txt);;All files (*)"));
    if (!path.isEmpty()) {
        saveTo(path);
    }
}

void TrafficLogWindow::showEvent(QShowEvent* event) {
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void TrafficLogWindow::hideEvent(QHideEvent* event) {
    timer_->stop();  // a hidden window costs nothing; showing it catches up
    QWidget::hideEvent(event);
}

}  // namespace nocta
