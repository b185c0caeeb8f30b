#include "panels/engineering_panel.h"

#include <QScreen>
#include <QStyle>

#include "ui_form2.h"

namespace nocta {

TForm2::TForm2(PendingCommand& pending, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TForm2>()),
      pending_(pending) {
    ui_->setupUi(this);
    setFixedSize(381, 304);
    // Centred on the screen, like a dialog that belongs to no window in particular.
    if (const QScreen* where = screen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));
    }
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta_"));
}

}  // namespace nocta
