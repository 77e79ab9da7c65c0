#include "tests/vcl/message_box_watch.h"
#include "tests/vcl/test_main.h"
#include "vcl/application.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <stdexcept>
#include <string>

namespace {

// A box's text as a driver's exception brings it: reported with a final stop.
MessageBoxWatch::Seen Report(const QString &message)
{
    MessageBoxWatch watch;
    const std::string thrown = message.toStdString();
    vcl::Invoke([&](vcl::TObject *) { throw std::runtime_error(thrown); }, nullptr);
    if (watch.seen.size() != 1)
        throw std::logic_error(std::to_string(watch.seen.size()) + " boxes were shown");
    return watch.seen[0];
}

// Lines as a driver's log of many of them: "line1 a…", each line's number in it.
QString NumberedLines(qsizetype size)
{
    QString text;
    for (int line = 1; text.size() < size; ++line)
        text += QStringLiteral("line%1 answer from the board at 192.168.10.20, port 502\n")
                    .arg(line);
    return text.left(size);
}

const QString DriverPath = QStringLiteral(
    "/usr/lib/x86_64-linux-gnu/quorvel-demo/boards/modbus-rtu/ftdi-usb-serial-adapters/"
    "rs485-half-duplex-2/"
    "libDriver.so.1.4.2");

} // namespace

class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    // A path or a device's name is one long word: shown whole, its lines
    // broken where they must be, all within the box.
    void aLongWordIsShownWholeAcrossLines_data()
    {
        QTest::addColumn<QString>("message");
        QVERIFY(DriverPath.size() == 120);
        QTest::newRow("a path of 120 characters") << QStringLiteral("cannot load ") + DriverPath;
        QTest::newRow("a path alone") << DriverPath;
        QTest::newRow("a serial device's name")
            << QStringLiteral("no answer on /dev/serial/by-id/"
                              "usb-FTDI_FT232R_USB_UART_A10K2N5Y-if00-port0 within 300 ms");
        QTest::newRow("a word of 300 characters") << QStringLiteral("x").repeated(300);
        QTest::newRow("a word of 150 accented letters") << QStringLiteral("e\u0301").repeated(150);
    }

    void aLongWordIsShownWholeAcrossLines()
    {
        QFETCH(QString, message);
        const MessageBoxWatch::Seen box = Report(message);
        QCOMPARE(box.text, message + u'.');
        QCOMPARE(box.details, QString());
        QVERIFY2(box.textSize.width() <= box.label.width(),
            qPrintable(QStringLiteral("the text is %1 wide in a label of %2")
                           .arg(box.textSize.width())
                           .arg(box.label.width())));
        QVERIFY(box.textSize.height() <= box.label.height());
        QVERIFY(box.screen.contains(box.frame));
    }

    // Only the text as a whole is cut; the details hold the whole of it, as
    // long as the longest text a driver gives.
    void aLongTextIsCutWithTheWholeInItsDetails_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("ten thousand characters") << QStringLiteral("word ").repeated(2000);
        QTest::newRow("one word of ten thousand") << QStringLiteral("x").repeated(10000);
        QTest::newRow("paths in many lines") << (DriverPath + u'\n').repeated(20);
        QTest::newRow("99,010 characters in lines") << NumberedLines(99010);
        QTest::newRow("two megabytes in lines") << NumberedLines(2 * 1000 * 1000);
        QTest::newRow("two megabytes in one line") << QStringLiteral("word ").repeated(400000);
    }

    void aLongTextIsCutWithTheWholeInItsDetails()
    {
        QFETCH(QString, message);
        const MessageBoxWatch::Seen box = Report(message);
        QVERIFY(box.text.endsWith(QStringLiteral("…")));
        QVERIFY(box.text.size() <= 401);
        QVERIFY(message.startsWith(box.text.chopped(1)));
        QVERIFY(box.details == message + u'.');
        QVERIFY(box.textSize.width() <= box.label.width());
        QVERIFY(box.screen.contains(box.frame));
    }

    // A part of the text selected with the mouse and copied reads as the
    // text, whatever marks of where its lines may break the box laid it out
    // with.
    void aSelectionIsCopiedAsItReads()
    {
        const QString message = QStringLiteral("cannot load ") + DriverPath;
        MessageBoxWatch watch;
        QString copied;
        watch.whileShown = [&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            label->setFocus(Qt::MouseFocusReason);
            label->setSelection(0, int(label->text().size()));
            QGuiApplication::clipboard()->clear();
            QTest::keySequence(label, QKeySequence::Copy);
            copied = QGuiApplication::clipboard()->text();
        };
        const std::string thrown = message.toStdString();
        vcl::Invoke([&](vcl::TObject *) { throw std::runtime_error(thrown); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(copied, message + u'.');
    }
};

VCL_TEST_MAIN(MessageBoxTest)
#include "tst_message_box.moc"
