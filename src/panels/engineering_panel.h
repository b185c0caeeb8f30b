#pragma once

#include "session/pending_command.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

namespace nocta {

// The engineering panel: raw front-end register bits, sample gain, picture position and zoom.
// Its controls pend commands in the main window's pending pair.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(PendingCommand& pending, QWidget* parent = nullptr);
    ~TForm2() override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm2> ui_;
    PendingCommand& pending_;
};

}  // namespace nocta
