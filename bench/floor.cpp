// The floor the panel is measured against: a bare Qt 6 window with the same
// nine widgets at the same places, in the same face, and nothing else: no
// platform layer, no driver, no form description. Given QUORVEL_BENCH_FD, as
// the benchmark's driver is, "Open" writes one byte to it on each click.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

template <typename Widget>
Widget *Place(Widget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Labels size themselves to their text, as the panel's do.
QLabel *Label(QWidget *parent, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QSpinBox *SpinBox(QWidget *parent, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setRange(1, maximum);
    return box;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
#ifdef _WIN32
    QFont font(QStringLiteral("MS Sans Serif"));
#else
    QFont font(QStringLiteral("Liberation Sans"));
#endif
    font.setPixelSize(11);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvel demo"));
    window.setFixedSize(188, 166);
    window.move(196, 180);
    Label(&window, QStringLiteral("Sorties:"), 8, 8);
    Place(SpinBox(&window, 21), 8, 24, 73, 22);
    auto *open = Place(new QPushButton(QStringLiteral("Open"), &window), 8, 48, 75, 25);
    if (const char *fd = std::getenv("QUORVEL_BENCH_FD")) {
        const int signal = std::atoi(fd);
        QObject::connect(open, &QPushButton::clicked, [signal] { (void)!write(signal, "", 1); });
    }
    Place(new QPushButton(QStringLiteral("Close"), &window), 88, 48, 75, 25);
    Label(&window, QStringLiteral("Entrée:"), 8, 88);
    Place(SpinBox(&window, 16), 8, 104, 121, 22);
    Place(new QPushButton(QStringLiteral("Read"), &window), 8, 128, 75, 25);
    Label(&window, QStringLiteral(" "), 96, 136);
    Label(&window, QStringLiteral("quorvel.example"), 64, 152);
    window.show();
    return application.exec();
}
