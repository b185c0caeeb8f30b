#pragma once

#include "session/pending_command.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm4;
}

namespace nocta {

// The auto-stop panel: threshold, count and the exceedance display. The main window's
// "Авто стоп" box shows and hides it; its own close box only hides it.
class TForm4 : public QWidget {
    Q_OBJECT

public:
    explicit TForm4(PendingCommand& pending, QWidget* parent = nullptr);
    ~TForm4() override;

private:
    void FormCreate();

    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void CheckBox1Click(bool checked);

    std::unique_ptr<Ui::TForm4> ui_;
    PendingCommand& pending_;
};

}  // namespace nocta
