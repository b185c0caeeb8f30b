#pragma once

// The whole program's windows in a fresh working directory, with the link of the test's choice.
#include "app/program_windows.h"
#include "panels/histogram_view.h"
#include "panels/profile_view.h"
#include "texts/message_text.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nocta::test {

class AppFixture {
public:
    using LinkFactory = std::function<std::unique_ptr<TSerialLink>(PortNameSource)>;

    AppFixture() : previousDir_(QDir::currentPath()) {
        EXPECT_TRUE(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    ~AppFixture() {
        windows_.reset();
        messagesInPanelLanguage(false);
        QDir::setCurrent(previousDir_);
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Creates the five windows as the program does, reading Nocta.ini from the directory; the
    // program's own serial ports unless the test brings a link.
    // With a traffic log, the program's "Журнал обмена" window shows it.
    void start(LinkFactory createLink = {}, TrafficLog* log = nullptr,
               NoctaWindows::Panels panels = NoctaWindows::Panels::Now) {
        messagesInPanelLanguage(true);  // as the program does: lower layers speak its language
        MainWindowServices services = defaultServices(log);
        if (createLink) {
            services.createLink = std::move(createLink);
        }
        windows_ = std::make_unique<NoctaWindows>(std::move(services), panels);
    }
    void stop() { windows_.reset(); }

    NoctaWindows& windows() { return *windows_; }
    TForm1& main() { return windows_->form1; }
    QString iniPath() const { return dir_.filePath("Nocta.ini"); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Shows every window of the program, the viewer's histogram and row profile too, each named
    // as a failure message names it.
    std::vector<std::pair<const char*, QWidget*>> showEveryWindow() {
        NoctaWindows& w = windows();
        std::vector<std::pair<const char*, QWidget*>> shown{{"main", &main()},
                                                            {"engineering", &*w.form2},
                                                            {"viewer", &*w.form3},
                                                            {"auto-stop", &*w.form4},
                                                            {"laser", &*w.form5}};
        if (w.trafficLog) {
            shown.emplace_back("log", w.trafficLog.get());
        }
        for (const auto& [name, window] : shown) {
            window->show();
        }
        w.form3->toggleHistogram();
        w.form3->showProfile(ProfileAxis::Row, 100);
        shown.emplace_back("histogram", &w.form3->histogram());
        shown.emplace_back("profile", &w.form3->profile());
        return shown;
    }

    template <typename T>
    T* control(const char* name) {
        auto* c = main().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<NoctaWindows> windows_;
};

}  // namespace nocta::test
