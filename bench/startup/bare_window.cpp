// The reference for the start-up bench: a bare Qt program that shows one empty QWidget. With
// `--text` the window holds one line of text, which is what the first font costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    std::unique_ptr<QLabel> text;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        text = std::make_unique<QLabel>(QStringLiteral("Считать настройки"), &window);
    }
    window.show();
    return app.exec();
}
