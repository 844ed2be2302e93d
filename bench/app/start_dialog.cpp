// The reference of bench_start: a minimal Qt Widgets program that shows one dialog, titled by its
// argument, and waits.
#include <QApplication>
#include <QDialog>
#include <QString>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
    dialog.show();
    return QApplication::exec();
}
