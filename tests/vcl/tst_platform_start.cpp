#include "vcl/platform_start.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// What reaches the usual handler, from any thread.
std::mutex recordedLock;
std::vector<QString> recorded;

void Record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const std::lock_guard lock(recordedLock);
    recorded.push_back(message);
}

} // namespace

class PlatformStartTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's threads say things while the platform starts, and go on as the
    // start ends: each message reaches the usual handler once, held back or
    // not, none lost.
    void messagesFromManyThreadsAreEachGivenOnce()
    {
        constexpr int threads = 8;
        constexpr int each = 2000;
        const QtMessageHandler previous = qInstallMessageHandler(&Record);
        recorded.clear();
        std::atomic<int> said = 0;
        {
            std::vector<std::thread> speakers;
            {
                const vcl::TPlatformStart start("tst_platform_start");
                for (int thread = 0; thread < threads; ++thread) {
                    speakers.emplace_back([thread, &said] {
                        for (int i = 0; i < each; ++i) {
                            qWarning("thread %d message %d", thread, i);
                            ++said;
                        }
                    });
                }
                // The start ends while they are halfway through.
                while (said < threads * each / 2)
                    std::this_thread::yield();
            }
            for (std::thread &speaker : speakers)
                speaker.join();
        }
        qInstallMessageHandler(previous);
        QCOMPARE(recorded.size(), std::size_t(threads * each));
        const std::set<QString> distinct(recorded.begin(), recorded.end());
        QCOMPARE(distinct.size(), std::size_t(threads * each));
        QVERIFY(distinct.count(QStringLiteral("thread 7 message 1999")));
    }
};

QTEST_APPLESS_MAIN(PlatformStartTest)
#include "tst_platform_start.moc"
