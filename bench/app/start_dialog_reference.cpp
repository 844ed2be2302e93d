// The reference of bench_start: a minimal Qt Widgets program that starts as the client must, a main
// window and then, the login delay (100 ms) after it was made, one dialog titled by its argument;
// so the benchmark's ratio is the client's own start against the least any such program takes.
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    QDialog dialog(&window);
    dialog.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
    QTimer::singleShot(100, &dialog, [&dialog] { dialog.show(); });
    return QApplication::exec();
}
