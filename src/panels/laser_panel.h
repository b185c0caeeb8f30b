#pragma once

#include "session/pending_command.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm5;
}

namespace nocta {

// The laser timing panel: pulse duration and the three-stage pulse delay, with the times they
// stand for. Its sliders pend commands in the main window's pending pair.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    explicit TForm5(PendingCommand& pending, QWidget* parent = nullptr);
    ~TForm5() override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm5> ui_;
    PendingCommand& pending_;
};

}  // namespace nocta
