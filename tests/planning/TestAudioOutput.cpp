/*
 * Tests how the default sound output is found: the text parser alone, the query that runs the
 * pactl tool, and the remembered answer that can be read without waiting. The parser gets a
 * captured sink listing or an edited copy; the other tests replace pactl with shell scripts that
 * print the same listing, fail or hang. Listing and scripts share one temporary folder, and
 * cleanup undoes the replaced tool and the remembered answer after each row.
 */
#include "support/TestPaths.h"
#include "planning/AudioOutput.h"
#include "platform/SoundOutput.h"
#include "platform/SystemTools.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

// The default sound output, read from the sound server's tool. The listing fixture was captured
// from `pactl --format=json list sinks` of a PulseAudio 16.1 server with a built-in output, a
// Bluetooth headphone and a USB headset.
class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the _data functions, which already need m_listing to build their
    // edited copies.
    void initTestCase();
    void cleanup();
    void parse_data();
    void parse();
    void askTheServer_data();
    void askTheServer();
    void lastKnownNeverWaits();

private:
    QByteArray m_listing;
    QTemporaryDir m_dir;
};

namespace {

using Device = SoundOutput::Device;

// The same listing with one sink's fields changed.
QByteArray editedListing(const QByteArray& listing, const QString& sinkName, const QString& field,
    const QJsonValue& value, const QString& property = {})
{
    // What at() and toObject() return is a copy, so changed properties must go back into the sink
    // and the sink back into the array. Without either step the result equals the input.
    QJsonArray sinks = QJsonDocument::fromJson(listing).array();
    for (qsizetype i = 0; i < sinks.size(); ++i) {
        QJsonObject sink = sinks.at(i).toObject();
        if (sink.value(QStringLiteral("name")).toString() != sinkName)
            continue;
        // Without a property name the sink's own field is set; with one, field is ignored and the
        // entry inside the sink's properties object is set.
        if (property.isEmpty()) {
            sink.insert(field, value);
        } else {
            QJsonObject properties = sink.value(QStringLiteral("properties")).toObject();
            properties.insert(property, value);
            sink.insert(QStringLiteral("properties"), properties);
        }
        sinks.replace(i, sink);
    }
    return QJsonDocument(sinks).toJson(QJsonDocument::Compact);
}

// The answer is fulfilled by this thread's event loop, so the test waits in it.
template <typename T> T wait(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    // The spy is connected before setFuture, so a future that finishes right away cannot signal
    // unseen.
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    if (!future.isFinished())
        finished.wait(10000);
    return future.result();
}

const QString builtIn = QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
const QString headphones = QStringLiteral("bluez_output.AA_BB_CC_DD_EE_FF.1");

} // namespace

void TestAudioOutput::initTestCase()
{
    m_listing
        = TestSupport::readBytes(TestPaths::source(u"tests/planning/fixtures/pactl-list-sinks.json"));
    QVERIFY(!m_listing.isEmpty());
    TestSupport::writeFile(m_dir.filePath(QStringLiteral("sinks.json")), m_listing);
}

void TestAudioOutput::cleanup()
{
    SystemTools::resetForTesting();
    SoundOutput::resetForTesting();
}

void TestAudioOutput::parse_data()
{
    QTest::addColumn<QByteArray>("defaultSink");
    QTest::addColumn<QByteArray>("listing"); // empty: the captured one
    QTest::addColumn<std::optional<Device>>("expected");

    const QByteArray none;
    // The line break is what a command prints after its answer; the name matches only once it is
    // stripped.
    QTest::newRow("built-in output") << builtIn.toUtf8() + "\n"
                                     << none << std::optional(Device {"Eingebaute Lautsprecher", false});
    QTest::newRow("Bluetooth headphones") << headphones.toUtf8() << none << std::optional(Device {"WH-1000XM4", true});
    QTest::newRow("USB headset") << QByteArray("alsa_output.usb-Logitech_Headset-00.analog-stereo") << none
                                 << std::optional(Device {"USB Headset", false});
    QTest::newRow("no default output") << QByteArray("(null)\n") << none << std::optional<Device>();
    QTest::newRow("default output not in the listing") << QByteArray("auto_null") << none << std::optional<Device>();
    QTest::newRow("empty answer") << QByteArray() << none << std::optional<Device>();
    QTest::newRow("listing that is no JSON")
        << builtIn.toUtf8() << QByteArray("Sink #0\n\tState: IDLE") << std::optional<Device>();
    QTest::newRow("output without a description is unknown")
        << builtIn.toUtf8() << editedListing(m_listing, builtIn, QStringLiteral("description"), QString())
        << std::optional(Device {"Unbekanntes Gerät", false});
    // Compared with the headphones row the name stays and only the flag turns false, so a
    // Bluetooth sink alone is not enough: the profile counts.
    QTest::newRow("Bluetooth LE audio does not count")
        << headphones.toUtf8()
        << editedListing(m_listing, headphones, {}, QStringLiteral("bap-sink"), QStringLiteral("api.bluez5.profile"))
        << std::optional(Device {"WH-1000XM4", false});
}

void TestAudioOutput::parse()
{
    QFETCH(QByteArray, defaultSink);
    QFETCH(QByteArray, listing);
    QFETCH(std::optional<Device>, expected);
    QCOMPARE(SoundOutput::parse(defaultSink, listing.isEmpty() ? m_listing : listing), expected);
}

void TestAudioOutput::askTheServer_data()
{
    QTest::addColumn<QString>("script"); // body of the fake tool; empty: the tool is missing
    QTest::addColumn<double>("limit"); // seconds
    QTest::addColumn<std::optional<Device>>("expected");

    const QString sinks = m_dir.filePath(QStringLiteral("sinks.json"));
    // The fake answers two calls, get-default-sink and --format=json list sinks. Other arguments
    // end in a failure code, so a changed command line fails this row. arg fills %1 and %2 and
    // leaves the shell's $1 alone.
    QTest::newRow("server answers") << QStringLiteral("case \"$1\" in\n"
                                                      "  get-default-sink) echo %1 ;;\n"
                                                      "  --format=json) [ \"$2 $3\" = \"list sinks\" ] && cat '%2' ;;\n"
                                                      "  *) exit 2 ;;\n"
                                                      "esac\n")
                                           .arg(headphones, sinks)
                                    << 10.0 << std::optional(Device {"WH-1000XM4", true});
    QTest::newRow("no sound server") << QStringLiteral("echo 'Connection failure: Connection refused' >&2\nexit 1\n")
                                     << 10.0 << std::optional<Device>();
    // The 0.5 s limit runs out before the 10 s that wait allows, and those before the 30 s sleep,
    // so an answer in time can only come from the limit. exec turns the script's process into
    // sleep, with no child beside it.
    QTest::newRow("server does not answer within the limit")
        << QStringLiteral("exec sleep 30\n") << 0.5 << std::optional<Device>();
    // The first question succeeds and the second hangs; half an answer counts as none.
    QTest::newRow("listing hangs after the default output")
        << QStringLiteral("[ \"$1\" = get-default-sink ] && { echo %1; exit 0; }\nexec sleep 30\n").arg(builtIn) << 0.5
        << std::optional<Device>();
    QTest::newRow("tool missing") << QString() << 10.0 << std::optional<Device>();
}

void TestAudioOutput::askTheServer()
{
    QFETCH(QString, script);
    QFETCH(double, limit);
    QFETCH(std::optional<Device>, expected);

    // Each row gets its own file name, for example pactl-server-answers. With a shared name the
    // missing-tool row would find the script of the row before it.
    const QString tool = m_dir.filePath(QStringLiteral("pactl-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (!script.isEmpty())
        TestSupport::writeScript(tool, script);
    SystemTools::setForTesting(QStringLiteral("pactl"), tool);

    QCOMPARE(wait(SoundOutput::query(limit)), expected);
    QCOMPARE(SoundOutput::lastAnswer(), expected);
}

void TestAudioOutput::lastKnownNeverWaits()
{
    const QString tool = m_dir.filePath(QStringLiteral("pactl-switching"));
    const QString answer = m_dir.filePath(QStringLiteral("default-sink"));
    // The script reads this file on each call, so rewriting it plays a change of output without
    // touching the tool.
    TestSupport::writeFile(answer, builtIn.toUtf8());
    // exec ends the script with the first cat; without it the listing would be printed after the
    // sink's name too.
    TestSupport::writeScript(tool,
        QStringLiteral("[ \"$1\" = get-default-sink ] && exec cat '%1'\ncat '%2'\n")
            .arg(answer, m_dir.filePath(QStringLiteral("sinks.json"))));
    SystemTools::setForTesting(QStringLiteral("pactl"), tool);

    // Nothing is known before the server first answers; asking starts the question.
    QVERIFY(!AudioOutput::lastKnown());
    // The macro calls lastKnown again and again while running events, which lets the answer to the
    // question started above arrive.
    QTRY_COMPARE_WITH_TIMEOUT(
        AudioOutput::lastKnown(), std::optional(AudioOutput::Device {"Eingebaute Lautsprecher", false}), 10000);

    // The user switches to the headphones: a later call sees it without anyone asking explicitly.
    TestSupport::writeFile(answer, headphones.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::lastKnown(), std::optional(AudioOutput::Device {"WH-1000XM4", true}), 10000);

    const std::optional<AudioOutput::Device> refreshed = wait(AudioOutput::read());
    QCOMPARE(refreshed, std::optional(AudioOutput::Device {"WH-1000XM4", true}));
}

QUILLFERN_TEST_MAIN(TestAudioOutput)
#include "TestAudioOutput.moc"
