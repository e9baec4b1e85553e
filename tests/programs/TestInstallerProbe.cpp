/*
 * Checks how an installer file is classified: which kind of set-up it is, whether it needs the
 * .NET Framework and whether it is a .NET program itself. The tests write synthetic files, or take
 * real images and packages, and pass them to the probe through one temporary folder. Marker tests
 * cover text in both encodings and across read borders, while header tests build PE images byte by
 * byte. Where several entry points answer the same question, they are held to the same result.
 */
#include "programs/InstallerProbe.h"

#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WindowsPrograms.h"

#include <QTemporaryDir>

#include <limits>

#include <sys/stat.h>

using Kind = InstallerProbe::Kind;

// Lets Kind be a column type of the test tables, which store their cells by meta type and hand
// them back through QFETCH.
Q_DECLARE_METATYPE(InstallerProbe::Kind)

namespace {

// Widens ASCII text to UTF-16LE by putting a zero byte behind each character: "NDP" becomes 4E 00
// 44 00 50 00. No terminator is added, so markers can be joined with other bytes.
QByteArray utf16(const char* text)
{
    QByteArray bytes;
    for (const char* c = text; *c; ++c) {
        bytes.append(*c);
        bytes.append('\0');
    }
    return bytes;
}

// Writes the value with its lowest byte first, as PE headers store it: 0x2008 becomes 08 20 00 00.
// The caller must make sure that the four bytes lie inside the array.
void put32(QByteArray& bytes, qint64 offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// Counterpart of put32. The cast to quint8 comes first because char may be signed: a byte 0x80
// would otherwise widen to 0xFFFFFF80 and set the upper bits of the result.
quint32 get32(const QByteArray& bytes, qint64 offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(bytes[offset + i])) << (8 * i);
    return value;
}

// A minimal PE image: "MZ", the PE header at `peOffset`, the optional header's magic, and data
// directory 14 (the CLR runtime header) set to `rva` and `size`; `total` bytes in all.
QByteArray peImage(bool pe32Plus, quint32 peOffset, quint32 rva, quint32 size, qint64 total)
{
    QByteArray bytes(total, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The DOS header keeps the position of the PE header at byte 60.
    put32(bytes, 60, peOffset);
    // The 26 bytes are the signature (4), the COFF header (20) and the magic (2). Offset 0 is left
    // out because the signature would overwrite "MZ". The sum is taken in 64 bits, so an offset
    // near 4 GiB is skipped instead of wrapping round to a small index.
    if (peOffset != 0 && qint64(peOffset) + 26 <= total) {
        bytes[peOffset] = 'P';
        bytes[peOffset + 1] = 'E';
        // Together with the next byte this gives the magic 0x020B for PE32+ or 0x010B for PE32,
        // low byte first.
        bytes[peOffset + 24] = char(0x0B);
        bytes[peOffset + 25] = char(pe32Plus ? 0x02 : 0x01);
    }
    // The data directories begin 112 bytes into a PE32+ optional header and 96 bytes into a PE32
    // one. Entries take 8 bytes, so entry 14 starts 14 * 8 = 112 bytes further on. With the PE
    // header at 128, the CLR entry lies at 376 for PE32+ and at 360 for PE32.
    const qint64 table = qint64(peOffset) + 24 + (pe32Plus ? 112 : 96);
    if (table + 120 <= total) {
        put32(bytes, table + 112, rva);
        put32(bytes, table + 116, size);
    }
    return bytes;
}

// A real image with its CLR directory set as asked.
QByteArray withClrDirectory(QByteArray image, quint32 rva, quint32 size)
{
    // Works on its own copy of the image and checks no bounds, so it must be given a complete PE
    // file. The caller tests for "MZ" beforehand.
    const quint32 pe = get32(image, 60);
    const bool pe32Plus = quint8(image[pe + 24]) == 0x0B && quint8(image[pe + 25]) == 0x02;
    const qint64 table = qint64(pe) + 24 + (pe32Plus ? 112 : 96);
    put32(image, table + 112, rva);
    put32(image, table + 116, size);
    return image;
}

} // namespace

class TestInstallerProbe : public QObject
{
    Q_OBJECT

private slots:
    void kindAndDotNetMarkers_data();
    void kindAndDotNetMarkers();
    void markersAcrossReadChunks_data();
    void markersAcrossReadChunks();
    void clrHeader_data();
    void clrHeader();
    void clrHeaderOfRealImages_data();
    void clrHeaderOfRealImages();
    void emptyClrSizeMayStillNeedDotNet();
    void packagesBuiltByWixl();
    void unreadableFilesGiveKindByName_data();
    void unreadableFilesGiveKindByName();
    void u16StaysInsideTheData();
    void kindRawValues();

private:
    // Puts the bytes into the shared folder and returns the path. Many rows use the same name,
    // such as setup.exe, so the file of the row before is removed first.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // Shared by the tests of this class and deleted with the object. The names missing.msi and
    // missing.exe must not be written here, since their rows depend on the files being absent.
    QTemporaryDir m_dir;
};

void TestInstallerProbe::kindAndDotNetMarkers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("needsDotNet");

    // Moves a marker away from the start or end of the file, so that looking at the first bytes
    // alone would not find it.
    const QByteArray pad(300, 'x');
    QTest::newRow("upper-case .MSI is msi whatever it holds")
        << "Setup.MSI" << pad + "InstallShield" + pad << Kind::msi << false;
    QTest::newRow("msi naming NDP48 needs .NET") << "app.msi" << pad + "NDP48" << Kind::msi << true;
    QTest::newRow("InstallShield only as UTF-16LE")
        << "setup.exe" << pad + utf16("InstallShield") + pad << Kind::installShield << false;
    // WixBundle stands at the very start and InstallShield behind it, yet InstallShield is
    // expected: the rank in the marker table decides, not the position in the file.
    QTest::newRow("table order beats file order")
        << "setup.exe"
        << "WixBundle " + pad + " InstallShield" << Kind::installShield << false;
    QTest::newRow("WixBundleManifest") << "bundle.exe" << pad + "WixBundleManifest" << Kind::wixBurn << false;
    QTest::newRow("WixBundle in UTF-16LE") << "bundle.exe" << utf16("WixBundle") << Kind::wixBurn << false;
    QTest::newRow("Inno Setup") << "setup.exe" << QByteArray("Inno Setup Setup Data (6.2.0)") << Kind::innoSetup
                                << false;
    QTest::newRow("NSIS setup with dotNetFx4")
        << "setup.exe"
        << "Nullsoft Install System" + pad + "dotNetFx40_Full_x86_x64.exe" << Kind::nsis << true;
    QTest::newRow("NSIS Error alone") << "setup.exe" << QByteArray("NSIS Error") << Kind::nsis << false;
    QTest::newRow("Squirrel") << "Update.exe" << QByteArray("Squirrel.Windows") << Kind::squirrel << false;
    QTest::newRow("Advanced Installer") << "setup.exe" << QByteArray("Advanced Installer 20.1")
                                        << Kind::advancedInstaller << false;
    QTest::newRow("markers compare with case")
        << "setup.exe" << QByteArray("installshield inno setup nullsoft") << Kind::unknown << false;
    QTest::newRow("lower-case ndp472 is no .NET marker")
        << "setup.exe" << QByteArray("ndp472-kb") << Kind::unknown << false;
    QTest::newRow("lower-case ndp48 is") << "setup.exe" << QByteArray("ndp48-x86-x64") << Kind::unknown << true;
    // The doubled backslashes are C++ escapes, so the file holds single ones. The next row writes
    // four to get two in the file.
    QTest::newRow("registry path with one backslash")
        << "setup.exe" << QByteArray("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4") << Kind::unknown << true;
    QTest::newRow("registry path with doubled backslashes is not it")
        << "setup.exe" << QByteArray("NET Framework Setup\\\\NDP") << Kind::unknown << false;
    QTest::newRow("target framework in UTF-16LE")
        << "tool.exe" << utf16(".NETFramework,Version=v4.7.2") << Kind::unknown << true;
    // The marker has to match as a whole in one encoding; two halves in different encodings do not
    // add up.
    QTest::newRow("half UTF-8 half UTF-16 is no marker") << "setup.exe"
                                                         << "Install" + utf16("Shield") << Kind::unknown << false;
    QTest::newRow("empty file") << "empty.exe" << QByteArray() << Kind::unknown << false;
}

void TestInstallerProbe::kindAndDotNetMarkers()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Kind, kind);
    QFETCH(bool, needsDotNet);

    const InstallerProbe probe = InstallerProbe::inspect(write(name, bytes));
    // Compared as text, so that a failure prints the names of the two kinds.
    QCOMPARE(RawValue::toString(probe.kind), RawValue::toString(kind));
    QCOMPARE(probe.needsDotNetFramework, needsDotNet);
    // None of these contents begins with "MZ", so a marker may report a need for .NET but must not
    // turn the file into a .NET assembly.
    QVERIFY(!probe.isDotNetAssembly);
}

// The file is read in chunks of 4 MiB: a marker across a border must still be found, and a marker
// of an earlier table row far behind a later row's marker must still win.
void TestInstallerProbe::markersAcrossReadChunks_data()
{
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<QList<QByteArray>>("markers");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("needsDotNet");

    const qint64 chunk = 4 * 1024 * 1024;
    // "Inno" ends the first chunk and " Setup" begins the second, so neither chunk holds the
    // marker on its own.
    QTest::newRow("UTF-8 marker across the first border")
        << QList<qint64> {chunk - 4} << QList<QByteArray> {"Inno Setup"} << 2 * chunk << Kind::innoSetup << false;
    // Of the marker's 16 bytes, 7 lie before the border and 9 behind it, which separates the "i"
    // from its zero byte. The odd offset also rules out a search that steps through the file in
    // pairs of bytes.
    QTest::newRow("UTF-16LE marker from an odd offset across the border")
        << QList<qint64> {chunk - 7} << QList<QByteArray> {utf16("Squirrel")} << chunk + 100 << Kind::squirrel << false;
    // The last chunk is just 10 bytes long and the marker fills its final 4, so a short last read
    // must be searched to its end.
    QTest::newRow("marker at the very end")
        << QList<qint64> {2 * chunk + 10 - 4} << QList<QByteArray> {"NDP4"} << 2 * chunk + 10 << Kind::unknown << true;
    // Finding Nullsoft in the first chunk must not end the search, because a higher-ranking marker
    // may still follow.
    QTest::newRow("earlier row in the third chunk beats a later row in the first")
        << QList<qint64> {0, 2 * chunk + 5} << QList<QByteArray> {"Nullsoft", "InstallShield"} << 3 * chunk
        << Kind::installShield << false;
    QTest::newRow(".NET marker in the second chunk after a kind in the first")
        << QList<qint64> {16, chunk + 16} << QList<QByteArray> {"NSIS Error", ".NETFramework,Version=v4"} << 2 * chunk
        << Kind::nsis << true;
}

void TestInstallerProbe::markersAcrossReadChunks()
{
    QFETCH(QList<qint64>, offsets);
    QFETCH(QList<QByteArray>, markers);
    QFETCH(qint64, size);
    QFETCH(Kind, kind);
    QFETCH(bool, needsDotNet);

    QByteArray bytes(size, 'x');
    // Each marker replaces as many bytes as it is long, so the offsets of later markers and the
    // file size stay as the row states them.
    for (qsizetype i = 0; i < offsets.size(); ++i)
        bytes.replace(offsets[i], markers[i].size(), markers[i]);
    QCOMPARE(bytes.size(), size);
    const InstallerProbe probe = InstallerProbe::inspect(write(QStringLiteral("large.exe"), bytes));
    QCOMPARE(RawValue::toString(probe.kind), RawValue::toString(kind));
    QCOMPARE(probe.needsDotNetFramework, needsDotNet);
}

void TestInstallerProbe::clrHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");

    QTest::newRow("PE32+ with CLR header") << peImage(true, 128, 0x2008, 0x48, 1024) << true;
    QTest::newRow("PE32 with CLR header") << peImage(false, 128, 0x2008, 0x48, 1024) << true;
    // The image is built as PE32+ with its CLR entry at 376, then byte 153 changes the magic to
    // PE32. The entry is now looked up at 360, where there are only zeros.
    QTest::newRow("PE32 reads the PE32 table, not the PE32+ one")
        << peImage(true, 128, 0x2008, 0x48, 1024).replace(128 + 25, 1, "\x01") << false;
    QTest::newRow("address set, size 0") << peImage(true, 128, 0x2008, 0, 1024) << false;
    QTest::newRow("address 0, size set") << peImage(true, 128, 0, 0x48, 1024) << false;
    // Both values are zero in their low 16 bits, so a check that reads only the lower half would
    // take the entry for empty.
    QTest::newRow("high halves alone count") << peImage(true, 128, 0x10000, 0x10000, 1024) << true;
    QTest::newRow("exactly 64 bytes") << QByteArray("MZ").append(QByteArray(62, '\0')) << false;
    // At 384 bytes the CLR entry, which ends at 264 + 120 = 384, is complete. The image is still
    // refused, because 128 + 256 must be less than the size; the next row is one byte longer and
    // passes.
    QTest::newRow("PE header offset + 256 equals the size") << peImage(true, 128, 0x2008, 0x48, 128 + 256) << false;
    QTest::newRow("PE header offset + 256 one below the size") << peImage(true, 128, 0x2008, 0x48, 128 + 257) << true;
    QTest::newRow("PE header offset 0") << peImage(true, 0, 0x2008, 0x48, 1024) << false;
    // In 32 bits, 0xFFFFFFF0 + 256 would wrap round to 240 and seem to fit into 1024 bytes. The
    // bounds check must therefore add in 64 bits.
    QTest::newRow("PE header offset near 4 GiB") << peImage(true, 0xFFFFFFF0u, 1, 1, 1024) << false;
    // The PE header may start inside the 64 bytes of the DOS header. Here 16 + 256 stays below 512
    // and the CLR entry lies at 248.
    QTest::newRow("PE header overlapping the DOS header") << peImage(false, 16, 0x2008, 0x48, 512) << true;
    // This image and the one without "MZ" are otherwise complete, so the single changed byte is
    // what makes the answer false.
    QByteArray noSignature = peImage(true, 128, 0x2008, 0x48, 1024);
    noSignature[128] = 'X';
    QTest::newRow("no PE signature") << noSignature << false;
    QByteArray noMz = peImage(true, 128, 0x2008, 0x48, 1024);
    noMz[0] = 'Z';
    QTest::newRow("no MZ") << noMz << false;
}

void TestInstallerProbe::clrHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);

    QCOMPARE(InstallerProbe::hasCLRHeader(bytes), expected);
    // The probe reads only the headers from the file; it must come to the same answer.
    const QString file = write(QStringLiteral("program.exe"), bytes);
    const InstallerProbe probe = InstallerProbe::inspect(file);
    QCOMPARE(probe.isDotNetAssembly, expected);
    // These images hold no marker text, so the need for .NET follows from the CLR header alone.
    QCOMPARE(probe.needsDotNetFramework, expected);
    // The program start asks only this, from the headers.
    QCOMPARE(InstallerProbe::isDotNetProgram(file), expected);
}

void TestInstallerProbe::clrHeaderOfRealImages_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("patch");

    QTest::newRow("mingw PE32+ as built") << TestSupport::WindowsPrograms::pe64Graphics() << false;
    QTest::newRow("mingw PE32+ with a CLR directory") << TestSupport::WindowsPrograms::pe64Graphics() << true;
    QTest::newRow("mingw PE32 as built") << TestSupport::WindowsPrograms::pe32Graphics() << false;
    QTest::newRow("mingw PE32 with a CLR directory") << TestSupport::WindowsPrograms::pe32Graphics() << true;
}

void TestInstallerProbe::clrHeaderOfRealImages()
{
    QFETCH(QString, image);
    QFETCH(bool, patch);

    QByteArray bytes = TestSupport::readBytes(image);
    // Also stops the test on an empty or unreadable image, before withClrDirectory would index
    // into it.
    QVERIFY(bytes.startsWith("MZ"));
    if (patch)
        bytes = withClrDirectory(bytes, 0x2008, 0x48);
    const QString file = write(QStringLiteral("game.exe"), bytes);
    const InstallerProbe probe = InstallerProbe::inspect(file);
    QCOMPARE(probe.isDotNetAssembly, patch);
    QCOMPARE(InstallerProbe::isDotNetProgram(file), patch);
    QCOMPARE(probe.needsDotNetFramework, patch);
    // Real compiler output must not contain the marker of a set-up kind by chance.
    QCOMPARE(probe.kind, Kind::unknown);
}

void TestInstallerProbe::emptyClrSizeMayStillNeedDotNet()
{
    // The empty size means that this is no .NET program, but the text behind the header contains
    // NDP4. The two answers are independent, and the marker alone is enough for the second.
    const QByteArray bytes = peImage(true, 128, 0x2008, 0, 1024) + "requires NDP461";
    const InstallerProbe probe = InstallerProbe::inspect(write(QStringLiteral("setup.exe"), bytes));
    QVERIFY(!probe.isDotNetAssembly);
    QVERIFY(probe.needsDotNetFramework);
}

void TestInstallerProbe::packagesBuiltByWixl()
{
    const InstallerProbe plain = InstallerProbe::inspect(TestPaths::given("PROBE_PACKAGE_PLAIN"));
    QCOMPARE(plain, (InstallerProbe {Kind::msi, false, false}));

    // The upper-case extension must still give the kind, while the need for .NET has to come from
    // the package's content.
    const QString renamed
        = write(QStringLiteral("Setup.MSI"), TestSupport::readBytes(TestPaths::given("PROBE_PACKAGE_DOTNET")));
    QCOMPARE(InstallerProbe::inspect(renamed), (InstallerProbe {Kind::msi, true, false}));
}

void TestInstallerProbe::unreadableFilesGiveKindByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::addColumn<Kind>("kind");

    QTest::newRow("missing .msi") << "missing.msi"
                                  << "missing" << Kind::msi;
    QTest::newRow("missing .exe") << "missing.exe"
                                  << "missing" << Kind::unknown;
    QTest::newRow("folder named like an installer") << "folder.msi"
                                                    << "folder" << Kind::msi;
    QTest::newRow("pipe named like an installer does not block") << "pipe.exe"
                                                                 << "pipe" << Kind::unknown;
}

void TestInstallerProbe::unreadableFilesGiveKindByName()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(Kind, kind);

    const QString path = m_dir.filePath(name);
    // For "missing" neither branch runs, so nothing exists at the path.
    if (what == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    // Opening a pipe for reading waits until someone writes to it. Nobody does here, so a probe
    // that simply opened the path would hang.
    if (what == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Without readable content only the extension is left to judge by, and both .NET answers stay
    // false.
    QCOMPARE(InstallerProbe::inspect(path), (InstallerProbe {kind, false, false}));
}

void TestInstallerProbe::u16StaysInsideTheData()
{
    // The length is given explicitly: the bytes are 34 12 FF, without the literal's terminating
    // zero.
    const QByteArray bytes("\x34\x12\xff", 3);
    QCOMPARE(InstallerProbe::u16(bytes, 0), quint16(0x1234));
    // 0xFF as the high byte shows that bytes are taken as unsigned; a sign-extended low or high
    // byte would spoil such values.
    QCOMPARE(InstallerProbe::u16(bytes, 1), quint16(0xFF12));
    // Byte 2 exists but its partner does not, so the result is 0 rather than half a value.
    QCOMPARE(InstallerProbe::u16(bytes, 2), quint16(0));
    QCOMPARE(InstallerProbe::u16(bytes, -1), quint16(0));
    // Adding even 1 to this offset would overflow, so the bounds check must not rely on such a
    // sum.
    QCOMPARE(InstallerProbe::u16(bytes, std::numeric_limits<qint64>::max()), quint16(0));
}

void TestInstallerProbe::kindRawValues()
{
    // A new kind changes this count and so draws attention to the texts below.
    QCOMPARE(RawValue::allCases<Kind>().size(), 8);
    QCOMPARE(RawValue::toString(Kind::wixBurn), QStringLiteral("WiX-Bundle"));
    QCOMPARE(RawValue::toString(Kind::unknown), QStringLiteral("unbekannt"));
    // The raw values are the texts shown to the user, so the enumerator's own name "nsis" in the
    // next check is not accepted.
    QCOMPARE(RawValue::fromString<Kind>(u"Windows Installer (MSI)"), std::optional(Kind::msi));
    QCOMPARE(RawValue::fromString<Kind>(u"nsis"), std::nullopt);
}

QUILLFERN_TEST_MAIN(TestInstallerProbe)
#include "TestInstallerProbe.moc"
