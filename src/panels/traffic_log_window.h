#pragma once

#include <QAbstractListModel>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QListView;
class QTimer;

namespace nocta {

class TrafficLog;

// The lines of a traffic log as list rows. sync() brings the rows up to the log: lines dropped
// from the front go, new lines are added at the end; between syncs the rows stay as they were.
class TrafficLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TrafficLogModel(const TrafficLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void sync();

private:
    const TrafficLog& log_;
    std::uint64_t firstSeq_ = 0;  // the log's sequence number of row 0
    int rows_ = 0;
};

// "Журнал обмена": the traffic log of the line, following it while shown, with pause, clear and
// save. Reading the log never touches the line.
class TrafficLogWindow : public QWidget {
    Q_OBJECT

public:
    explicit TrafficLogWindow(TrafficLog& log, QWidget* parent = nullptr);

    bool paused() const;
    void setPaused(bool paused);
    void clearLog();
    // Writes the lines held to a file; false with the reason shown in the window.
    bool saveTo(const QString& path);
    // The window's line of figures and messages.
    QString infoText() const;
    // Brings the rows up to the log now (the window does this on its own every 200 ms).
    void refresh();
    const TrafficLogModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void askAndSave();

    TrafficLog& log_;
    TrafficLogModel model_;
    QListView* view_;
    QCheckBox* pause_;
    QLabel* info_;
    QTimer* timer_;
    QString saveResult_;  // the last save's outcome, shown until the next one
};

}  // namespace nocta
