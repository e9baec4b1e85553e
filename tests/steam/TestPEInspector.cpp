/*
 * Checks PEInspector::inspect, which returns a Windows program's bitness, the graphics libraries
 * it imports and those its bytes merely name, or nothing for a file it cannot use. Real programs
 * are inspected first; the header, import and text tests then write a made-up Game.exe into a
 * temporary folder. Image::bytes builds those bytes from a few fields, with an Import for each
 * descriptor, and put16 and put32 store the numbers. The last test covers paths that are not
 * regular files.
 */
#include "steam/PEInspector.h"

#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using TestSupport::writeFile;
namespace WindowsPrograms = TestSupport::WindowsPrograms;

// Any file of a game folder is inspected, so the reader must give up quietly on anything malformed
// and find exactly the names the scanner turns into graphics interfaces.
class TestPEInspector : public QObject
{
    Q_OBJECT

private slots:
    void realPrograms_data();
    void realPrograms();
    void headerChecks_data();
    void headerChecks();
    void importWalk_data();
    void importWalk();
    void textSearch_data();
    void textSearch();
    void aNamedPipeIsNotOpenedForReading();
};

namespace {

using Names = QSet<QString>;

// Typed as qint64 so that 8 * MiB matches the qint64 columns: Qt Test checks each value of a row
// against its column's type, hence also the qint64() around small numbers.
constexpr qint64 MiB = 1024 * 1024;

// Stores the low byte first, as PE files do: 0x8664 becomes 64 86. The array must already reach at
// + 1; nothing here grows it.
void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// One import descriptor of a made-up image: the library name it points to, or a special form.
struct Import {
    enum class Form {
        named,
        noNameAddress, // name address 0, but a first thunk: not the terminator
        unterminated, // 96 bytes without a 0 byte
        inUninitialisedTail, // the name address lies past the section's raw data
        justPastRawData, // the name address is the first byte after the raw data, where the name stands
        nonAscii,
    };
    QByteArray name;
    Form form = Form::named;
};

// A minimal image as a linker lays it out: DOS header, "PE\0\0" at e_lfanew (64), the file header,
// the optional header (PE32+ or PE32), the section table, then one section at RVA 0x1000 holding
// the import descriptors and the names. Extra sections are empty entries after the first.
struct Image {
    // 0x20B is PE32+ and 0x10B is PE32. Any other value gets the PE32+ layout, so an image with
    // 0x107 differs from a valid one in this field alone.
    quint16 magic = 0x20B;
    int sectionCount = 1;
    qint64 lfanew = 64;
    std::optional<quint16> optionalHeaderSize; // else what the magic asks for
    QList<Import> imports;
    qint64 size = 4096; // the file is padded (or cut) to this size

    static constexpr quint32 sectionRVA = 0x1000;
    // Fixed room per name, so that a slot's place depends only on its index. A name and its 0 byte
    // must fit into it.
    static constexpr qint64 nameSlot = 128;

    QByteArray bytes() const
    {
        const bool plus = magic != 0x10B;
        const quint16 optionalSize = optionalHeaderSize.value_or(plus ? 240 : 224);
        // 24 is the 4-byte signature plus the 20-byte file header. By default the table starts at
        // 64 + 24 + 240 = 328 and ends at 368, which is rounded up to put the section at 512. A
        // count of 0 still reserves one entry.
        const qint64 table = lfanew + 24 + optionalSize;
        const qint64 rawOffset = ((table + qint64(std::max(sectionCount, 1)) * 40 + 511) / 512) * 512;

        QByteArray section;
        // One descriptor more than there are imports: the last stays all zero and ends the list.
        // Two imports take 60 bytes of descriptors, their slots start at 60 and 188, and the
        // section is 316 bytes long.
        const qint64 descriptors = (imports.size() + 1) * 20;
        section.fill('\0', descriptors + imports.size() * nameSlot);
        QByteArray pastRawData; // bytes the file holds right after the section's raw data
        for (qsizetype i = 0; i < imports.size(); ++i) {
            const Import& import = imports.at(i);
            const qint64 descriptor = i * 20;
            const qint64 slot = descriptors + i * nameSlot;
            // Not 0, so that a descriptor without a name address is still not all zero and cannot
            // pass for the end of the list.
            put32(section, descriptor + 16, 0x2000); // first thunk
            switch (import.form) {
            case Import::Form::noNameAddress:
                continue;
            // The whole slot is filled, so the text runs on into the next one. With d3d12.dll
            // there, the first 0 byte comes only after 128 + 9 = 137 bytes.
            case Import::Form::unterminated:
                section.replace(slot, nameSlot, QByteArray(nameSlot, 'x'));
                break;
            // 0x1800 lies within the virtual size, which exceeds the raw data by 0x1000, but with
            // two imports the file holds only 316 bytes of the section, so no file offset belongs
            // to this address.
            case Import::Form::inUninitialisedTail:
                put32(section, descriptor + 12, sectionRVA + 0x800);
                continue;
            case Import::Form::justPastRawData:
                // With two imports this is 0x1000 + 316, which would map to file offset 512 + 316
                // = 828. The name really stands there, so a bound that is one byte too wide would
                // report it.
                put32(section, descriptor + 12, sectionRVA + quint32(section.size()));
                pastRawData = import.name + '\0';
                continue;
            case Import::Form::nonAscii:
                section.replace(slot, import.name.size() + 1, import.name + "\xE9");
                break;
            case Import::Form::named:
                section.replace(slot, import.name.size(), import.name);
                break;
            }
            put32(section, descriptor + 12, sectionRVA + quint32(slot));
        }

        QByteArray image(std::max(rawOffset + section.size(), lfanew + 264), '\0');
        image[0] = 'M';
        image[1] = 'Z';
        put32(image, 60, quint32(lfanew));
        for (int i = 0; i < sectionCount; ++i) {
            const qint64 entry = table + i * 40;
            if (entry + 40 > image.size())
                image.resize(entry + 40, '\0');
            image.replace(entry, 5, QByteArray(".data"));
            if (i == 0) {
                put32(image, entry + 8, quint32(section.size() + 0x1000)); // virtual size, with a tail
                put32(image, entry + 12, sectionRVA);
                put32(image, entry + 16, quint32(section.size()));
                put32(image, entry + 20, quint32(rawOffset));
            } else {
                put32(image, entry + 12, sectionRVA + 0x10000 * quint32(i));
            }
        }
        // After the table: without an optional header the first entry's name overlaps the magic.
        image.replace(lfanew, 4, QByteArray("PE\0\0", 4));
        // The machine type is 64-bit x86 for PE32 images too, so the row with magic 0x10B gives
        // 32-bit only if the reader goes by the magic.
        put16(image, lfanew + 4, 0x8664);
        put16(image, lfanew + 6, quint16(sectionCount));
        put16(image, lfanew + 20, optionalSize);
        put16(image, lfanew + 24, magic);
        // Address of the import directory, the second data directory: 120 bytes into a PE32+
        // optional header, 104 into a PE32 one, plus the 24 bytes before it. 0 means no imports.
        put32(image, lfanew + (plus ? 144 : 128), imports.isEmpty() ? 0 : sectionRVA);
        if (rawOffset + section.size() > image.size())
            image.resize(rawOffset + section.size(), '\0');
        image.replace(rawOffset, section.size(), section);
        if (!pastRawData.isEmpty()) {
            const qint64 at = rawOffset + section.size();
            if (at + pastRawData.size() > image.size())
                image.resize(at + pastRawData.size(), '\0');
            image.replace(at, pastRawData.size(), pastRawData);
        }
        // Done last, so that a small size cuts a complete image whose headers still promise the
        // missing bytes.
        image.resize(size, '\0');
        return image;
    }
};

QByteArray utf16(const char* text)
{
    QByteArray bytes;
    for (const char* p = text; *p; ++p) {
        bytes.append(*p);
        bytes.append('\0');
    }
    return bytes;
}

// Writes `text` into the file at `offset`, growing it (sparsely) when needed.
void writeAt(const QString& path, qint64 offset, const QByteArray& text)
{
    QFile file(path);
    // ReadWrite keeps the image already in the file; WriteOnly alone would truncate it and lose
    // the headers.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(text), text.size());
}

void resize(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.resize(size));
}

} // namespace

void TestPEInspector::realPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("is64Bit");
    QTest::addColumn<Names>("imports");
    QTest::addColumn<Names>("mentioned");

    QTest::newRow("PE32+ importing Direct3D 11 and 12")
        << WindowsPrograms::pe64Graphics() << true << Names {"d3d11.dll", "dxgi.dll", "d3d12.dll"}
        << Names {"d3d11.dll", "dxgi.dll", "d3d12.dll"};
    QTest::newRow("PE32 importing Direct3D 9 and OpenGL")
        << WindowsPrograms::pe32Graphics() << false << Names {"d3d9.dll", "opengl32.dll"}
        << Names {"d3d9.dll", "opengl32.dll"};
    QTest::newRow("PE32+ naming libraries as ASCII and UTF-16 text only")
        << WindowsPrograms::pe64RuntimeLoad() << true << Names {}
        << Names {"d3d12.dll", "d3d9.dll", "vulkan-1.dll", "opengl32.dll"};
}

void TestPEInspector::realPrograms()
{
    QFETCH(QString, program);
    QFETCH(bool, is64Bit);
    QFETCH(Names, imports);
    QFETCH(Names, mentioned);

    const auto findings = PEInspector::inspect(program);
    QVERIFY(findings);
    QCOMPARE(findings->is64Bit, is64Bit);
    QCOMPARE(findings->imports, imports);
    QCOMPARE(findings->mentioned, mentioned);
}

void TestPEInspector::headerChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parsed");
    // Compared only when the image was parsed; in rows that expect a rejection the value has no
    // effect.
    QTest::addColumn<bool>("is64Bit");

    const auto image = [](auto change) {
        Image i;
        change(i);
        return i.bytes();
    };
    // Patches the finished bytes, since an Image with such an lfanew would really be built about 4
    // GiB long. In 32 bits 0xFFFFFFF0 + 264 wraps to 248, which lies inside the 4096-byte file, so
    // the reader has to add in a wider type.
    const auto withLfanew = [](QByteArray bytes, quint32 lfanew) {
        put32(bytes, 60, lfanew);
        return bytes;
    };
    // Without an optional header the section table lies inside the 264 header bytes, so the file
    // can end right after them and still hold a whole header: only the size rule turns it away.
    const auto headerAtTheEnd = [](qint64 tail) {
        Image i;
        i.lfanew = 1000;
        i.optionalHeaderSize = 0;
        i.size = i.lfanew + 264 + tail;
        return i.bytes();
    };

    QTest::newRow("a plain PE32+ image") << image([](Image&) {}) << true << true;
    // The section table ends at 368, so this cut and the next leave the headers whole and only the
    // size decides.
    QTest::newRow("512 bytes are never parsed") << image([](Image& i) { i.size = 512; }) << false << true;
    QTest::newRow("513 bytes are") << image([](Image& i) { i.size = 513; }) << true << true;
    // The sum is 1000 + 264 = 1264. It must be less than the file size, which is 1265 here and
    // 1264 in the next row.
    QTest::newRow("e_lfanew + 264 one byte before the file's end") << headerAtTheEnd(1) << true << true;
    QTest::newRow("e_lfanew + 264 at the file's end") << headerAtTheEnd(0) << false << true;
    QTest::newRow("e_lfanew far beyond the file") << withLfanew(image([](Image&) {}), 0xFFFFFFF0) << false << true;
    QTest::newRow("PE32 magic 0x10B") << image([](Image& i) { i.magic = 0x10B; }) << true << false;
    QTest::newRow("ROM image magic 0x107") << image([](Image& i) { i.magic = 0x107; }) << false << true;
    QTest::newRow("0 sections") << image([](Image& i) { i.sectionCount = 0; }) << false << true;
    // The table ends at 328 + 96 * 40 = 4168, past the default 4096 bytes, hence the larger file.
    // With 97 sections it ends at 4208 and still fits, so there the count alone is refused.
    QTest::newRow("96 sections") << image([](Image& i) {
        i.sectionCount = 96;
        i.size = 8192;
    }) << true << true;
    QTest::newRow("97 sections") << image([](Image& i) {
        i.sectionCount = 97;
        i.size = 8192;
    }) << false << true;
    QTest::newRow("section table cut by the file's end") << image([](Image& i) {
        i.sectionCount = 40;
        i.size = 64 + 24 + 240 + 39 * 40;
    }) << false << true;
    QByteArray noSignature = image([](Image&) {});
    noSignature[65] = 'X';
    QTest::newRow("no PE signature") << noSignature << false << true;
    QByteArray noMZ = image([](Image&) {});
    noMZ[0] = 'Z';
    QTest::newRow("no MZ") << noMZ << false << true;
}

void TestPEInspector::headerChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parsed);
    QFETCH(bool, is64Bit);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Game.exe"));
    writeFile(path, bytes);
    const auto findings = PEInspector::inspect(path);
    QCOMPARE(findings.has_value(), parsed);
    if (findings)
        QCOMPARE(findings->is64Bit, is64Bit);
}

// In the rows with a broken descriptor it stands first and a good one follows, so a walk that
// stopped at the broken one would miss the expected name.
void TestPEInspector::importWalk_data()
{
    QTest::addColumn<QList<Import>>("imports");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Names>("expected");

    using F = Import::Form;
    QTest::newRow("graphics names only, lower-cased") << QList<Import> {{"KERNEL32.dll"}, {"D3D11.DLL"}, {"dxgi.dll"}}
                                                      << qint64(4096) << Names {"d3d11.dll", "dxgi.dll"};
    QTest::newRow("a descriptor without name address is skipped, not the end")
        << QList<Import> {{"", F::noNameAddress}, {"vulkan-1.dll"}} << qint64(4096) << Names {"vulkan-1.dll"};
    QTest::newRow("a name without its 0 byte is ignored")
        << QList<Import> {{"", F::unterminated}, {"d3d12.dll"}} << qint64(4096) << Names {"d3d12.dll"};
    QTest::newRow("a name in the section's uninitialised tail is skipped")
        << QList<Import> {{"", F::inUninitialisedTail}, {"opengl32.dll"}} << qint64(4096) << Names {"opengl32.dll"};
    QTest::newRow("a name address just past the section's raw data is outside it")
        << QList<Import> {{"d3d11.dll", F::justPastRawData}, {"dxgi.dll"}} << qint64(4096) << Names {"dxgi.dll"};
    QTest::newRow("a name that is not ASCII is skipped")
        << QList<Import> {{"d3d9.dll", F::nonAscii}, {"nvapi64.dll"}} << qint64(4096) << Names {"nvapi64.dll"};
    // The descriptors start at 512: the first fits into a file of 542 bytes (its name does not), the
    // second does not.
    QTest::newRow("descriptors cut by the file's end")
        << QList<Import> {{"d3d11.dll"}, {"d3d12.dll"}} << qint64(512 + 30) << Names {};
}

void TestPEInspector::importWalk()
{
    QFETCH(QList<Import>, imports);
    QFETCH(qint64, size);
    QFETCH(Names, expected);

    Image image;
    image.imports = imports;
    image.size = size;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Game.exe"));
    writeFile(path, image.bytes());
    const auto findings = PEInspector::inspect(path);
    QVERIFY(findings);
    QCOMPARE(findings->imports, expected);
}

void TestPEInspector::textSearch_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Names>("mentioned");

    QTest::newRow("UTF-16 in capitals") << qint64(8192) << qint64(5000) << utf16("VULKAN-1.DLL")
                                        << Names {"vulkan-1.dll"};
    QTest::newRow("a plain substring counts")
        << qint64(8192) << qint64(5000) << QByteArray("myd3d12.dll") << Names {"d3d12.dll"};
    // The chunk ends after amd_fidelity, 12 bytes into the name, and the other 11 bytes follow in
    // the next chunk. The search has to carry the end of one chunk over to find the name.
    QTest::newRow("a name cut at the first chunk's end")
        << 8 * MiB + 4096 << 8 * MiB - 12 << QByteArray("amd_fidelityfx_dx12.dll") << Names {"amd_fidelityfx_dx12.dll"};
    QTest::newRow("UTF-16 cut at the first chunk's end")
        << 8 * MiB + 4096 << 8 * MiB - 20 << utf16("sl.interposer.dll") << Names {"sl.interposer.dll"};
    // Nine letters that start 9 bytes before the limit end exactly at it. In the next row they
    // start one byte later, the last l falls outside, and nothing is found.
    QTest::newRow("the last bytes of the first 192 MiB are searched")
        << 300 * MiB << 192 * MiB - 9 << QByteArray("D3D11.dll") << Names {"d3d11.dll"};
    QTest::newRow("nothing after the first 192 MiB is")
        << 300 * MiB << 192 * MiB - 8 << QByteArray("D3D11.dll") << Names {};
    QTest::newRow("a name with a letter missing is none")
        << qint64(8192) << qint64(5000) << QByteArray("d3d1.dll nvngx_dlss.dl") << Names {};
}

void TestPEInspector::textSearch()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, text);
    QFETCH(Names, mentioned);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Game.exe"));
    // The plain image has no imports and holds no library name, so a mention can come only from
    // the text added below.
    writeFile(path, Image().bytes());
    resize(path, fileSize);
    writeAt(path, offset, text);
    const auto findings = PEInspector::inspect(path);
    QVERIFY(findings);
    QCOMPARE(findings->mentioned, mentioned);
    QCOMPARE(findings->imports, Names {});
}

void TestPEInspector::aNamedPipeIsNotOpenedForReading()
{
    // Opening a pipe for reading would wait for a writer that never comes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Game.exe"));
    // mkfifo is a POSIX call and takes the path in the system's file name encoding. The result is
    // checked because without the pipe the next line would pass merely for a missing file.
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    QVERIFY(!PEInspector::inspect(path));
    QVERIFY(!PEInspector::inspect(dir.path()));
    QVERIFY(!PEInspector::inspect(dir.filePath(QStringLiteral("missing.exe"))));
}

QUILLFERN_TEST_MAIN(TestPEInspector)
#include "TestPEInspector.moc"
