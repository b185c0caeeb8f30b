// nocta-uishots OUTDIR: renders the five window layouts from their .ui files alone (no window
// classes, no behaviour) and saves OUTDIR/form1.png .. form5.png plus form1-address.png, the main
// window grown with its address group shown, and *-longest.png with every label and button that
// changes at run time showing its widest text. It prints every text that does not fit its control
// and every pair of sibling controls that overlap, so a layout change can be checked without a
// display.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextStream>

#include <functional>

#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"
#include "ui_form4.h"
#include "ui_form5.h"

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QString describe(const QWidget* w) {
    const QRect g = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(w->objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

// Width the control needs for its text; 0 when it shows none.
int neededWidth(const QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text().isEmpty() ? 0 : fm.horizontalAdvance(label->text());
    }
    if (const auto* push = qobject_cast<const QPushButton*>(w)) {
        // The style's size hint has a minimum width of its own; only the text matters here.
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        return push->text().isEmpty() ? 0 : fm.horizontalAdvance(push->text()) + margin + 4;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        return box->title().isEmpty() ? 0 : fm.horizontalAdvance(box->title()) + 16;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) {
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
        }
        return widest + 24;  // frame and drop-down arrow
    }
    return 0;
}

int checkLayout(const QWidget* form) {
    int faults = 0;
    const auto children = form->findChildren<QWidget*>();
    for (const QWidget* w : children) {
        if (w->isWindow() || !w->isVisibleTo(form)) {
            continue;
        }
        const int need = neededWidth(w);
        if (need > w->width() || (need > 0 && w->fontMetrics().height() > w->height())) {
            out() << "  clipped: " << describe(w) << " needs " << need << "x"
                  << w->fontMetrics().height() << "\n";
            ++faults;
        }
        const QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry())) {
            out() << "  outside its parent: " << describe(w) << "\n";
            ++faults;
        }
        for (const QObject* o : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(o);
            if (sibling == nullptr || sibling <= w || sibling->isWindow() ||
                !sibling->isVisibleTo(form)) {
                continue;
            }
            if (sibling->geometry().intersects(w->geometry())) {
                out() << "  overlap: " << describe(w) << " and " << describe(sibling) << "\n";
                ++faults;
            }
        }
    }
    return faults;
}

// Puts the widest of the texts a control shows at run time into it.
template <typename Control>
void showWidest(Control* control, const QStringList& texts) {
    const QFontMetrics fm = control->fontMetrics();
    QString widest;
    for (const QString& t : texts) {
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) {
            widest = t;
        }
    }
    control->setText(widest);
}

QStringList exposureTexts() {
    return {"Авто",   "OFF",    "10 Mc",  "5 Mc",  "1 Mc",  "500 Mkc", "250 Mkc", "125 Mkc",
            "62 Mkc", "32 Mkc", "16 Mkc", "8 Mkc", "4 Mkc", "2 Mkc",   "1 Mkc",   "0,5 Mkc"};
}

// Status texts of the main window: send cycle (largest three-digit sum), transactions, loop-back.
QStringList statusTexts() {
    return {"Opening port",   "Port opened",    "Port closed",       "Not Receive",
            "Error Start",    "Start OK",       "Line 288",          "Retry=20",
            "OK-Stop",        " Speed=99,9Sek", "Port $DD+$DD+$2DD", "Test N2 $FF Error ",
            "Test N2 $FF OK "};
}

void longestForm1(Ui::TForm1& ui, QWidget&) {
    showWidest(ui.Label10, exposureTexts());
    showWidest(ui.Label3, {"Авто", "+23,9dB", "+10,0dB"});
    showWidest(ui.Label11, {"+0%", "+100%", "+87%"});
    showWidest(ui.Label4, {"255"});
    showWidest(ui.Label13, {"OFF", "x 4096"});
    showWidest(ui.Label1, {"OFF", "x 8"});
    showWidest(ui.Label2, {"OFF", "x 4"});
    showWidest(ui.COMLabel, statusTexts());
    showWidest(ui.Button5, {"Загрузить кадр", "Загрузка стоп", "ERROR", "ERROR---"});
    showWidest(ui.Button6, {"Стоп кадр", "Старт кадр", "Стоп кадр авто"});
}

void longestForm4(Ui::TForm4& ui, QWidget&) {
    showWidest(ui.Label1, {"254"});
    showWidest(ui.Label2, {"254"});
}

void longestForm5(Ui::TForm5& ui, QWidget&) {
    showWidest(ui.Label1, {"255*35нс=8986нс", "256*35нс=9021нс"});
    showWidest(ui.Label2, {"8 *255*255*35нс"});
    showWidest(ui.Label3, {"255 *255*35нс"});
    showWidest(ui.Label4, {"255 *35нс"});
    showWidest(ui.Label5, {"Задержка = 20мс 632мкс 315нс", "Задержка = 20мс 999мкс 999нс"});
}

// Builds one form on a plain QWidget, lets `adjust` change it, then saves and checks it.
template <typename Form>
bool shoot(const QDir& dir, const QString& file, const std::function<void(Form&, QWidget&)>& adjust,
           int& faults) {
    QWidget host;
    Form ui;
    ui.setupUi(&host);
    if (adjust) {
        adjust(ui, host);
    }
    host.show();
    QApplication::processEvents();
    out() << file << ": client " << host.width() << "x" << host.height() << ", font "
          << host.font().family() << " " << host.font().pixelSize() << " px\n";
    faults += checkLayout(&host);
    const QString path = dir.filePath(file);
    if (!host.grab().save(path)) {
        out() << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc != 2) {
        out() << "usage: nocta-uishots OUTDIR\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        out() << "cannot create " << dir.path() << "\n";
        return 1;
    }

    int faults = 0;
    bool saved = true;
    saved &= shoot<Ui::TForm1>(dir, "form1.png", {}, faults);
    saved &= shoot<Ui::TForm1>(
        dir, "form1-address.png",
        [](Ui::TForm1& ui, QWidget& host) {
            host.resize(host.width(), 526);
            ui.GroupBox4->show();
        },
        faults);
    saved &= shoot<Ui::TForm2>(dir, "form2.png", {}, faults);
    saved &= shoot<Ui::TForm3>(dir, "form3.png", {}, faults);
    saved &= shoot<Ui::TForm4>(dir, "form4.png", {}, faults);
    saved &= shoot<Ui::TForm5>(dir, "form5.png", {}, faults);
    saved &= shoot<Ui::TForm1>(dir, "form1-longest.png", longestForm1, faults);
    saved &= shoot<Ui::TForm4>(dir, "form4-longest.png", longestForm4, faults);
    saved &= shoot<Ui::TForm5>(dir, "form5-longest.png", longestForm5, faults);
    out() << faults << " layout fault(s)\n";
    out().flush();
    return saved ? 0 : 1;
}
