// The viewer's context menu and the tools behind it: histogram, profile, display modes, saving,
// opening a saved frame and comparing with one.
#include "capture/frame_export.h"
#include "capture/frame_import.h"
#include "panels/frame_view.h"
#include "panels/frame_viewer.h"
#include "panels/histogram_view.h"
#include "panels/panel_locale.h"
#include "panels/profile_view.h"
#include "panels/window_placement.h"
#include "ui_form3.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>

namespace nocta {

namespace {
// The stretch limits offered: the share of pixels let go at each end.
struct StretchChoice {
    const char* text;  // only the first is words, so only it is translated
    double clip;
};
// createTools compares these values exactly with stretchClip_, which starts at 0.0, so an entry of
// 0.0 must stay for a limit to be checked at the start. The clip is a fraction: 0.005 is what "0,5
// – 99,5 %" stands for.
constexpr StretchChoice kStretchChoices[] = {
    {QT_TRANSLATE_NOOP("nocta::TForm3", "минимум – максимум"), 0.0},
    {"0,1 – 99,9 %", 0.001},
    {"0,5 – 99,5 %", 0.005},
    {"1 – 99 %", 0.01},
    {"2 – 98 %", 0.02},
    {"5 – 95 %", 0.05},
};
// A new viewer opens this far down and right of the one it came from.
constexpr int kCascade = 32;
constexpr int kBesideGap = 4;
}  // namespace

// Each action goes into the viewer's own action list, which keeps its shortcut alive while the
// menu is closed and which showContextMenu copies. The order of the calls here is therefore the
// order of the menu.
void TForm3::createTools() {
    const auto addTool = [this](const QString& text, const QList<QKeySequence>& keys,
                                auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        // A handler without parameters simply drops the signal's bool; those of the checkable
        // actions take it as the new state.
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    addTool(tr("Сохранить как…"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { askAndSave(); });
    addTool(tr("Открыть кадр…"), {QKeySequence(Qt::CTRL | Qt::Key_O)}, [this] { askAndOpen(); });
    addTool(tr("Сравнить с…"), {}, [this] { askAndCompare(); });
    // addFileAction inserts in front of this action, so it must stay the first one after the file
    // actions. The second key, =, zooms in without Shift on layouts where + shares its key.
    firstViewAction_ =
        addTool(tr("Увеличить"), {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)},
                [this] { setZoom(zoom() + 1); });
    addTool(tr("Уменьшить"), {QKeySequence(Qt::Key_Minus)}, [this] { setZoom(zoom() - 1); });
    addTool(tr("По размеру окна"), {QKeySequence(Qt::Key_F)}, [this] { fitToWindow(); });
    QAction* aspect = addTool(tr("Строки ×2 (пропорции кадра)"), {QKeySequence(Qt::Key_A)},
                              [this](bool on) { setAspectCorrected(on); });
    aspect->setCheckable(true);
    aspect->setChecked(aspectCorrected());
    QAction* stretch = addTool(tr("Растянуть контраст"), {QKeySequence(Qt::Key_C)},
                               [this](bool on) { setStretched(on); });
    stretch->setCheckable(true);

    auto* limits = new QMenu(tr("Пределы контраста"), this);
    stretchLimits_ = new QActionGroup(this);
    for (const StretchChoice& choice : kStretchChoices) {
        QAction* action = limits->addAction(choice.clip == 0.0 ? tr(choice.text)
                                                               : QString::fromUtf8(choice.text));
        action->setCheckable(true);
        action->setChecked(choice.clip == stretchClip_);
        // The group is exclusive by default, so choosing one limit unchecks the one before it.
        stretchLimits_->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, clip = choice.clip] { setStretchClip(clip); });
    }
    // The submenu joins the same action list as a single entry, through the action that opens it.
    addAction(limits->menuAction());

    addTool(tr("Гистограмма"), {QKeySequence(Qt::Key_H)}, [this] { toggleHistogram(); });
    // lastPixel_ is read when the action runs, not when it is built, so the profile takes the row
    // last pointed at; the column action does the same with x.
    addTool(tr("Профиль строки"), {QKeySequence(Qt::Key_P)},
            [this] { showProfile(ProfileAxis::Row, lastPixel_.y()); });
    addTool(tr("Профиль столбца"), {QKeySequence(Qt::SHIFT | Qt::Key_P)},
            [this] { showProfile(ProfileAxis::Column, lastPixel_.x()); });
    addTool(tr("Убрать область"), {QKeySequence(Qt::Key_Escape)}, [this] { setRegion({}); });

    // The actions' states follow the viewer, whoever changed it.
    connect(this, &TForm3::displayChanged, this, [this, aspect, stretch] {
        // setChecked emits toggled but not triggered, and the handlers listen to triggered, so
        // following the state here does not call the setters again.
        aspect->setChecked(aspectCorrected());
        stretch->setChecked(stretched());
    });

    // The menu opens where the operator clicked, and the profiles take that row or column.
    lastPixel_ = QPoint(image_.width() / 2, image_.height() / 2);
    // Without this policy Qt would not emit customContextMenuRequested, and showContextMenu would
    // not run.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TForm3::showContextMenu);
}

void TForm3::addFileAction(QAction* action) {
    // Each action lands directly before the same neighbour, so several calls keep their order:
    // adding A, then B gives A, B. createTools must have run first, as a null neighbour would put
    // the action at the end.
    insertAction(firstViewAction_, action);
}

void TForm3::showContextMenu(QPoint at) {
    FrameView* view = ui_->Image1;
    // The click comes in the viewer's coordinates, while pixelAt is asked in those of the picture,
    // which may be scrolled or offset inside the window. A negative x means no pixel there, and
    // the profiles then keep the earlier one.
    if (const QPoint pixel = view->pixelAt(view->mapFrom(this, at)); pixel.x() >= 0) {
        lastPixel_ = pixel;
    }
    QMenu menu(this);
    // The menu borrows the viewer's actions without owning them, so they outlive this local menu
    // and show their current check marks.
    menu.addActions(actions());
    menu.exec(mapToGlobal(at));
}

void TForm3::toggleHistogram() {
    if (histogram_->isVisible()) {
        histogram_->hide();
        return;
    }
    showFigures();
    // Its size follows its texts: settle it before finding the window a place.
    histogram_->layout()->activate();
    const QRect viewer = frameGeometry();
    histogram_->move(besidePosition(histogram_->frameGeometry().size(), viewer,
                                    availableArea(*this, viewer), kBesideGap));
    histogram_->show();
}

PictureReport TForm3::pictureReport() const {
    PictureCheck check;
    check.frame = {image_, 0, std::nullopt};
    return judgePicture(check);
}

void TForm3::showFigures() {
    histogram_->setStats(frameStats(image_, region_), !region_.isEmpty());
    histogram_->setPicture(measurePicture(image_, region_), pictureReport());
}

void TForm3::showProfile(ProfileAxis axis, int index) {
    profile_->setLine(axis, index);
    // The axis and index are read back from the profile rather than taken from the arguments, so
    // the line marked on the picture is the one the profile holds.
    ui_->Image1->setProfileLine(FrameView::ProfileLine{profile_->axis(), profile_->index()});
    // A profile window already open stays where the operator put it; only a hidden one is given a
    // place.
    if (!profile_->isVisible()) {
        const QRect viewer = frameGeometry();
        profile_->move(besidePosition(profile_->frameGeometry().size(), viewer,
                                      availableArea(*this, viewer), kBesideGap));
        profile_->show();
    }
}

bool TForm3::showError(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, tr("Ошибка"), text, QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.exec();
    return false;
}

bool TForm3::saveAs(const QString& path) {
    QString savedAs;
    QString error;
    // exportFrame reports the name it worked with in savedAs, and the message shows that name, not
    // the one passed in.
    if (!exportFrame(image_, path, savedAs, error)) {
        return showError(tr("Не могу создать файл %1").arg(savedAs), error);
    }
    return true;
}

void TForm3::askAndSave() {
    QString filter;
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Сохранить как…"), QStringLiteral("Nocta.png"),
                                     QStringLiteral("PNG (*.png);;BMP (*.bmp)"), &filter);
    if (path.isEmpty()) {
        return;
    }
    // A name typed without an extension takes the chosen type's.
    QString target = path;
    // The suffix is what follows the last dot: "scan" becomes "scan.png" or "scan.bmp", while
    // "scan.bmp" is left alone whatever type was chosen.
    if (QFileInfo(path).suffix().isEmpty()) {
        target += filter.startsWith(QStringLiteral("BMP")) ? QStringLiteral(".bmp")
                                                           : QStringLiteral(".png");
    }
    saveAs(target);
}

namespace {
// Returns an empty string when the dialog is cancelled, which both callers test. A free function
// has no tr of its own, so it borrows the viewer's translation context.
QString askForFrame(QWidget* parent, const QString& title) {
    return QFileDialog::getOpenFileName(parent, title, QString(),
                                        TForm3::tr("Кадры (*.bmp *.png);;Все файлы (*)"));
}
}  // namespace

void TForm3::askAndOpen() {
    if (const QString path = askForFrame(this, tr("Открыть кадр…")); !path.isEmpty()) {
        openFrame(path);
    }
}

void TForm3::askAndCompare() {
    if (const QString path = askForFrame(this, tr("Сравнить с…")); !path.isEmpty()) {
        compareWith(path);
    }
}

QString TForm3::caption() const {
    // Captions start with two spaces; without the trim they would land in the middle of a
    // difference's title.
    return windowTitle().trimmed();
}

TForm3* TForm3::openBeside(QImage frame, const QString& caption) {
    // Owned by this viewer as a child window, and freed when it is closed.
    auto* viewer = new TForm3(std::move(frame), caption, this);
    // The offset is from this viewer, so a chain of viewers steps down by 32 pixels each time: 32,
    // 64, 96.
    viewer->move(frameGeometry().topLeft() + QPoint(kCascade, kCascade));
    viewer->show();
    viewer->raise();
    // The caller may use the pointer at once but must not keep it past the viewer's closing, which
    // frees it.
    return viewer;
}

namespace {
QString rowsHeld(const MissingRows& rows) {
    return TForm3::tr("строк в файле %1 из %2").arg(rows.inFile).arg(rows.total);
}
}  // namespace

bool TForm3::readFrame(const QString& path, ImportedFrame& frame) {
    QString error;
    if (!loadGreyFrame(path, frame, error)) {
        // A failed load can still know how many rows the file held; that count then replaces the
        // general error text.
        return showError(
            tr("Не могу открыть кадр %1").arg(path),
            frame.truncated ? tr("Файл обрезан: ") + rowsHeld(*frame.truncated) + '.' : error);
    }
    return true;
}

// A truncated file can end in two ways: if the load failed, readFrame has shown the error and
// nothing opens; if it succeeded, a warning comes first and the viewer opens with a note.
TForm3* TForm3::openFrame(const QString& path) {
    ImportedFrame frame;
    if (!readFrame(path, frame)) {
        return nullptr;
    }
    // What the file held is shown, and the rows it lacks are said to be missing, not black.
    if (frame.truncated) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("  Nocta"),
                        tr("Файл кадра обрезан: %1").arg(path), QMessageBox::Ok, this);
        box.setInformativeText(tr("Строк в файле: %1 из %2. Недостающие строки "
                                  "показаны чёрными.")
                                   .arg(frame.truncated->inFile)
                                   .arg(frame.truncated->total));
        box.exec();
    }
    TForm3* viewer =
        openBeside(std::move(frame.image), QStringLiteral("  ") + QFileInfo(path).fileName());
    // Only the image was moved out of the frame, so its row counts can still be read here.
    if (frame.truncated) {
        viewer->note_ = tr("файл обрезан: ") + rowsHeld(*frame.truncated);
        // The constructor ran before the note was set, so the info line has to be built again to
        // show it.
        viewer->updateInfo();
    }
    return viewer;
}

namespace {
QString figure(const std::optional<double>& v, int digits) {
    return v ? panelDecimal(*v, digits) : QStringLiteral("—");
}
}  // namespace

QString TForm3::comparisonText(const QImage& frame, const QImage& other) {
    // The other frame as the baseline and as the previous check, as the service would judge.
    PictureCheck check;
    check.frame = {frame, 0, std::nullopt};
    check.baseline = PictureFrame{other, 0, std::nullopt};
    check.previous = check.baseline;
    const PictureReport report = judgePicture(check);
    return tr("A по B: сходство %1  резкость A/B %2  изменение %3 — %4")
        .arg(figure(report.similarity, 3), figure(report.focusRatio, 2), figure(report.change, 2),
             report.problems.empty() ? tr("без замечаний") : report.problemWords());
}

TForm3* TForm3::compareWith(const QString& path) {
    ImportedFrame read;
    if (!readFrame(path, read)) {
        return nullptr;
    }
    // Rows the file never held would count as differences: no figures from them.
    if (read.truncated) {
        showError(tr("Не могу сравнить с кадром %1").arg(path),
                  tr("Файл обрезан: ") + rowsHeld(*read.truncated) + QLatin1Char('.'));
        return nullptr;
    }
    const QImage& other = read.image;
    const std::optional<FrameDifference> diff = frameDifference(image_, other);
    if (!diff) {
        showError(tr("Кадры разного размера: %1 × %2 и %3 × %4")
                      .arg(image_.width())
                      .arg(image_.height())
                      .arg(other.width())
                      .arg(other.height()),
                  path);
        return nullptr;
    }
    TForm3* viewer = openBeside(
        diff->image, tr("  Разность: %1 − %2").arg(caption(), QFileInfo(path).fileName()));
    viewer->note_ = tr("A − B: среднее %1  СКО %2  от %3 до %4  различаются %5 пикс. (%6 %)")
                        .arg(panelDecimal(diff->mean, 2), panelDecimal(diff->stdDev, 2))
                        .arg(diff->min)
                        .arg(diff->max)
                        .arg(diff->differing)
                        .arg(panelDecimal(100.0 * diff->differing / diff->count, 2)) +
                    QLatin1Char('\n') + comparisonText(image_, other);
    viewer->updateInfo();
    return viewer;
}

}  // namespace nocta
