#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QTimer;

namespace nocta {

class TrafficLog;
enum class TrafficDirection : std::uint8_t;
enum class TrafficKind : std::uint8_t;

// The lines of a traffic log as list rows. sync() brings the rows up to the log: lines dropped
// from the front go, new lines are added at the end; between syncs the rows stay as they were.
class TrafficLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Beside the text: a row's direction and kind, as numbers of their enums.
    static constexpr int DirectionRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit TrafficLogModel(const TrafficLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void sync();

private:
    const TrafficLog& log_;
    std::uint64_t firstSeq_ = 0;  // the log's sequence number of row 0
    int rows_ = 0;
};

// The rows of the directions and kinds chosen.
class TrafficFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setShown(TrafficDirection direction, bool shown);
    void setShown(TrafficKind kind, bool shown);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    unsigned directions_ = ~0u;  // one bit per direction shown
    unsigned kinds_ = ~0u;
};

// "Журнал обмена": the traffic log of the line, following it while shown, with pause, clear,
// save, a copy to a file started and stopped here, a filter by direction and kind, and copying
// the selected lines. Reading the log never touches the line.
class TrafficLogWindow : public QWidget {
    Q_OBJECT

public:
    explicit TrafficLogWindow(TrafficLog& log, QWidget* parent = nullptr);

    bool paused() const;
    void setPaused(bool paused);
    void clearLog();
    // Writes the lines held to a file; false with the reason shown in the window.
    bool saveTo(const QString& path);
    // "Писать в файл…": appends every line from now on to the file; false with the reason shown.
    bool startFileCopy(const QString& path);
    void stopFileCopy();
    // Shows or hides the rows of one direction or kind.
    void setShown(TrafficDirection direction, bool shown);
    void setShown(TrafficKind kind, bool shown);
    // The selected rows shown, in order, one a line; copySelection() puts them on the clipboard.
    QString selectedText() const;
    void copySelection();
    // The window's line of figures and messages.
    QString infoText() const;
    // Brings the rows up to the log now (the window does this on its own every 200 ms).
    void refresh();
    const TrafficLogModel& model() const { return model_; }
    // The rows as shown, after the filter.
    const QAbstractItemModel& shownRows() const { return filter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void askAndSave();
    void askAndCopyToFile(bool start);
    QLayout* createFilterRow();

    TrafficLog& log_;
    TrafficLogModel model_;
    TrafficFilter filter_;
    QListView* view_;
    QCheckBox* pause_;
    QPushButton* fileCopy_;
    QLabel* info_;
    QTimer* timer_;
    QString saveResult_;  // the last save's outcome, shown until the next one
    QString copyResult_;  // why the last copy to a file did not start
};

}  // namespace nocta
