// The main window's context menu: the Alt+F1, Alt+F3 and Alt+F2 keys again, for desktops that
// take those keys for themselves before the window sees them; the frame series (also in the
// viewer's menu); the settings profiles; and the traffic log, when there is one.
#include "panels/main_window.h"

#include "panels/frame_viewer.h"

#include <QAction>

namespace nocta {

void TForm1::createContextMenu() {
    const auto addKeyAction = [this](const QString& text, Qt::Key key) {
        auto* action = new QAction(text, this);
        // Exactly what the key does, by the key handler itself; the text after the tab only
        // names the key, it binds no shortcut (the key handler already sees the keys).
        connect(action, &QAction::triggered, this,
                [this, key] { FormKeyDown(key, Qt::AltModifier); });
        addAction(action);
    };
    addKeyAction(tr("Инженерная панель\tAlt+F1"), Qt::Key_F1);
    addKeyAction(tr("Лазер\tAlt+F3"), Qt::Key_F3);
    addKeyAction(tr("Команда 121\tAlt+F2"), Qt::Key_F2);
    auto* series = new QAction(tr("Серия кадров…"), this);
    series->setObjectName(QStringLiteral("seriesAction"));
    connect(series, &QAction::triggered, this, &TForm1::showFrameSeries);
    addAction(series);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    const auto addProfileAction = [this](const QString& text, const char* name,
                                         void (TForm1::*handler)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    addProfileAction(tr("Сохранить профиль…"), "profileSaveAction", &TForm1::SaveProfile);
    addProfileAction(tr("Применить профиль…"), "profileApplyAction", &TForm1::ApplyProfile);
    createLanguageMenu();
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::attachPanels(const Panels& panels) {
    const bool logAdded = panels.trafficLog && !panels_.trafficLog;
    const bool viewerAdded = panels.viewer && !panels_.viewer;
    panels_ = panels;
    if (viewerAdded) {
        // The same series from the viewer's own menu.
        auto* series = new QAction(tr("Серия кадров…"), panels.viewer);
        connect(series, &QAction::triggered, this, &TForm1::showFrameSeries);
        panels.viewer->addFileAction(series);
    }
    if (logAdded) {
        auto* log = new QAction(tr("Журнал обмена\tCtrl+L"), this);
        connect(log, &QAction::triggered, this, &TForm1::showTrafficLog);
        addAction(log);
    }
}

}  // namespace nocta
