// The reference of bench_start: a minimal Qt Widgets program that starts as the client must, a main
// window of the client's size opened maximised and then, the login delay (100 ms) after it was made,
// one dialog titled by its argument; so the benchmark's ratio is the client's own start against the
// least any such program takes. A small window of Qt's own size would leave out the painting of a
// window of the size the client must open (on the benchmark's X server, which has no window
// manager to maximise it, 1020 x 629: a fifth of the client's page faults).
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1020, 629);
    window.showMaximized();
    QDialog dialog(&window);
    dialog.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
    QTimer::singleShot(100, &dialog, [&dialog] { dialog.show(); });
    return QApplication::exec();
}
