#pragma once

#include "session/pending_command.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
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

    // 0 for 1:1, 2 for x2, 4 for x4. Only this panel's zoom buttons use it, so it lives here
    // rather than in the main window.
    std::uint8_t zoomMode() const { return ZoomMode; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A register check box and the parameter bit it stands for.
    struct RegisterBit {
        QCheckBox* box;
        std::uint8_t value;
    };

    void FormCreate();
    void connectHandlers();
    void setArrowIcons();

    // Each sends its whole group: the eight low bits of one register, or the six high bits.
    void CheckBox1Click();
    void CheckBox9Click();
    void CheckBox22Click();

    void TrackBar3Change(int position);
    void TrackBar4Change(int position);
    void TrackBar5Change(int position);

    // Zoom 1:1, x2, x4.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void enablePosition(bool enabled);

    void CheckBox18Click(bool checked);
    void CheckBox17Click(bool checked);
    void CheckBox25Click(bool checked);

    std::unique_ptr<Ui::TForm2> ui_;
    PendingCommand& pending_;
    std::array<RegisterBit, 8> r000Low_{};
    std::array<RegisterBit, 8> r011Low_{};
    std::array<RegisterBit, 6> highBits_{};
    std::uint8_t ZoomMode = 0;
};

}  // namespace nocta
