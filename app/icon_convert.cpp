// Writes the program's icon, drawn as an XPM for the window, in the format its
// output file's name ends with: the PNG that desktop icon themes take, or the
// ICO that Windows takes for a program's resources. Run at build time, on the
// machine that builds.
//
//   icon_convert quorvel-demo.xpm quorvel-demo.png
//   icon_convert quorvel-demo.xpm quorvel-demo.ico
#include <QImage>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_convert ICON.xpm ICON.png|ICON.ico\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "icon_convert: cannot read %s\n", argv[1]);
        return 1;
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[2]));
    if (!writer.write(icon)) {
        std::fprintf(stderr, "icon_convert: cannot write %s: %s\n", argv[2],
            writer.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
