/*
 * Checks the built starter as a file, without running it: its machine type and subsystem, the
 * place of a marker text and the exact set of imported functions. In initTestCase, readPe walks
 * the headers, the section table and the import table once; the other slots then use the resulting
 * m_image and the raw m_bytes. Addresses inside the image are turned into file positions through
 * the sections, so these have to be read before the imports.
 */
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

// The size of this array leaves out the terminating zero, which the marker test checks separately.
const QByteArray kMarker = QByteArrayLiteral("QUILLFERN_WEBHELPER_STARTER_V3");
constexpr qsizetype kSearchedBytes = 512 * 1024;

// Just enough of the PE format to check what the starter carries and what it imports.
struct PeSection {
    // Counted from where the image is loaded, while rawOffset counts from the start of the file.
    // fileOffset converts between the two.
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawOffset = 0;
    quint32 rawSize = 0;
    quint32 characteristics = 0;
};

struct PeImage {
    quint16 machine = 0;
    quint16 magic = 0;
    quint16 subsystem = 0;
    QList<PeSection> sections;
    QStringList imports; // "DLL!function"
    // Empty when reading came to its end. Otherwise the fields filled before the fault keep their
    // values, so look here first.
    QString error;
};

// Gives nothing when the number would reach past the end: in 64 bytes, a quint32 at 60 is read and
// one at 61 is not. The 64-bit offset keeps sums of 32-bit file fields from wrapping, and the
// offset need not be aligned.
template <typename T> std::optional<T> readAt(const QByteArray& bytes, qint64 offset)
{
    if (offset < 0 || offset + qint64(sizeof(T)) > bytes.size())
        return std::nullopt;
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// Finds the first section that covers the address and keeps the distance from its start: with
// virtualAddress 0x1000 and rawOffset 0x400, address 0x1010 becomes 0x410. The result may still
// lie past the end of the file, so textAt and readAt check it again.
std::optional<qint64> fileOffset(const PeImage& image, quint32 rva)
{
    for (const PeSection& s : image.sections) {
        if (rva >= s.virtualAddress && rva < s.virtualAddress + qMax(s.virtualSize, s.rawSize))
            return qint64(s.rawOffset) + (rva - s.virtualAddress);
    }
    return std::nullopt;
}

std::optional<QString> textAt(const QByteArray& bytes, const PeImage& image, quint32 rva)
{
    const auto offset = fileOffset(image, rva);
    if (!offset || *offset >= bytes.size())
        return std::nullopt;
    // Text that reaches the end of the file without a zero counts as unreadable, not as a
    // shortened name.
    const qsizetype end = bytes.indexOf('\0', *offset);
    if (end < 0)
        return std::nullopt;
    return QString::fromLatin1(bytes.mid(*offset, end - *offset));
}

PeImage readPe(const QByteArray& bytes)
{
    PeImage image;
    const auto peOffset = readAt<quint32>(bytes, 0x3c);
    // The number at 0x3c says where the PE header starts. mid() returns fewer bytes near the end
    // of the file, so the comparison then fails without reading outside. The length 4 is needed
    // because the signature itself contains zeros.
    if (bytes.left(2) != "MZ" || !peOffset || bytes.mid(*peOffset, 4) != QByteArray("PE\0\0", 4)) {
        image.error = QStringLiteral("no PE header");
        return image;
    }
    const qint64 fileHeader = *peOffset + 4;
    // A field past the end of the file reads as 0. For the magic number that leads to the error
    // below, since 0 is not 0x20b.
    image.machine = readAt<quint16>(bytes, fileHeader).value_or(0);
    const quint16 sectionCount = readAt<quint16>(bytes, fileHeader + 2).value_or(0);
    const quint16 optionalSize = readAt<quint16>(bytes, fileHeader + 16).value_or(0);
    const qint64 optional = fileHeader + 20;
    image.magic = readAt<quint16>(bytes, optional).value_or(0);
    image.subsystem = readAt<quint16>(bytes, optional + 68).value_or(0);
    // The position of the data directories and the 8-byte import entries used below hold for PE32+
    // only.
    if (image.magic != 0x20b) {
        image.error = QStringLiteral("not PE32+");
        return image;
    }
    for (int i = 0; i < sectionCount; ++i) {
        // The section table follows the optional header, whose length the file states itself. Each
        // entry takes 40 bytes.
        const qint64 at = optional + optionalSize + i * 40;
        PeSection s;
        s.virtualSize = readAt<quint32>(bytes, at + 8).value_or(0);
        s.virtualAddress = readAt<quint32>(bytes, at + 12).value_or(0);
        s.rawSize = readAt<quint32>(bytes, at + 16).value_or(0);
        s.rawOffset = readAt<quint32>(bytes, at + 20).value_or(0);
        s.characteristics = readAt<quint32>(bytes, at + 36).value_or(0);
        image.sections.append(s);
    }

    // Data directory 1 of the PE32+ optional header: the import descriptors.
    const quint32 importRva = readAt<quint32>(bytes, optional + 112 + 8).value_or(0);
    // An image without imports is no error; the list just stays empty.
    if (importRva == 0)
        return image;
    const auto descriptors = fileOffset(image, importRva);
    if (!descriptors) {
        image.error = QStringLiteral("import table outside the sections");
        return image;
    }
    // The table stores no count: a descriptor with a zero name address ends it. Without one, d
    // grows until readAt fails, so the loop still ends.
    for (qint64 d = *descriptors;; d += 20) {
        const auto lookupRva = readAt<quint32>(bytes, d);
        const auto nameRva = readAt<quint32>(bytes, d + 12);
        const auto addressRva = readAt<quint32>(bytes, d + 16);
        if (!lookupRva || !nameRva || !addressRva) {
            image.error = QStringLiteral("import descriptors run past the file");
            return image;
        }
        if (*nameRva == 0)
            break;
        const auto dll = textAt(bytes, image, *nameRva);
        // The lookup table may be absent. The address table holds the same entries in the file
        // until the loader overwrites them in memory.
        const auto entries = fileOffset(image, *lookupRva ? *lookupRva : *addressRva);
        if (!dll || !entries) {
            image.error = QStringLiteral("unreadable import descriptor");
            return image;
        }
        for (qint64 e = *entries;; e += 8) {
            const auto entry = readAt<quint64>(bytes, e);
            if (!entry) {
                image.error = QStringLiteral("import entries run past the file");
                return image;
            }
            if (*entry == 0)
                break;
            // The top bit marks an import by number, held in the low 16 bits: 0x8000000000000005
            // from A.dll is recorded as "A.dll!#5".
            if (*entry & (quint64(1) << 63)) {
                image.imports.append(*dll + QStringLiteral("!#") + QString::number(*entry & 0xffff));
                continue;
            }
            const auto function = textAt(bytes, image, quint32(*entry) + 2); // behind the hint
            if (!function) {
                image.error = QStringLiteral("unreadable import name");
                return image;
            }
            image.imports.append(*dll + QLatin1Char('!') + *function);
        }
    }
    return image;
}

} // namespace

class TestHelperStubImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isWindowsGuiProgramForX8664();
    void carriesMarkerAsReadOnlyTextWithinFirst512KiB();
    void importsOnlyKernel32();

private:
    QByteArray m_bytes;
    PeImage m_image;
};

void TestHelperStubImage::initTestCase()
{
    QFile file(TestPaths::given("HELPERSTUB_PATH"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    m_bytes = file.readAll();
    m_image = readPe(m_bytes);
    // When initTestCase fails, Qt Test runs none of the test slots, so they do not see a half-read
    // image.
    QVERIFY2(m_image.error.isEmpty(), qPrintable(m_image.error));
}

void TestHelperStubImage::isWindowsGuiProgramForX8664()
{
    QCOMPARE(m_image.machine, quint16(0x8664)); // x86-64
    QCOMPARE(m_image.magic, quint16(0x20b)); // PE32+
    QCOMPARE(m_image.subsystem, quint16(2)); // Windows GUI: no console opens
}

void TestHelperStubImage::carriesMarkerAsReadOnlyTextWithinFirst512KiB()
{
    // The marker has to end within the limit too: one that starts before it and runs across is cut
    // by left() and not found.
    const qsizetype at = m_bytes.left(kSearchedBytes).indexOf(kMarker);
    QVERIFY2(at >= 0, "marker missing from the first 512 KiB");
    QCOMPARE(m_bytes.at(at + kMarker.size()), '\0');

    // It lies in initialised data that is mapped and not writable.
    constexpr quint32 initialisedData = 0x40, readable = 0x40000000, writable = 0x80000000;
    bool inReadOnlyData = false;
    for (const PeSection& s : m_image.sections) {
        // Both sides are file positions. The strict "<" makes room for the zero behind the marker,
        // which must lie in the same section.
        if (at >= qsizetype(s.rawOffset) && at + kMarker.size() < qsizetype(s.rawOffset + s.rawSize)) {
            inReadOnlyData = (s.characteristics & initialisedData) && (s.characteristics & readable)
                && !(s.characteristics & writable);
        }
    }
    QVERIFY2(inReadOnlyData, "marker is not in read-only data");
}

void TestHelperStubImage::importsOnlyKernel32()
{
    QStringList imports = m_image.imports;
    // The order in the import table is up to the linker. The expected names are in sorted order as
    // well, so a new one has to go in its sorted place.
    imports.sort();
    const QStringList expected = {
        QStringLiteral("KERNEL32.dll!CloseHandle"),
        QStringLiteral("KERNEL32.dll!CreateProcessW"),
        QStringLiteral("KERNEL32.dll!ExitProcess"),
        QStringLiteral("KERNEL32.dll!GetCommandLineW"),
        QStringLiteral("KERNEL32.dll!GetExitCodeProcess"),
        QStringLiteral("KERNEL32.dll!GetFileAttributesW"),
        QStringLiteral("KERNEL32.dll!GetModuleFileNameW"),
        QStringLiteral("KERNEL32.dll!GetProcessHeap"),
        QStringLiteral("KERNEL32.dll!HeapAlloc"),
        QStringLiteral("KERNEL32.dll!HeapFree"),
        QStringLiteral("KERNEL32.dll!WaitForSingleObject"),
    };
    QCOMPARE(imports, expected);
}

QUILLFERN_TEST_MAIN(TestHelperStubImage)
#include "TestHelperStubImage.moc"
