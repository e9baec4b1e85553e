/*
 * Checks which program path ShellLink reads out of a Windows shortcut, and how it decodes that
 * path's bytes. The helpers build shortcut files byte by byte, so a row can bend one field and
 * leave the others intact. Qt Test runs a slot once per row of its `_data` partner; the row's
 * bytes go to a real file, and an empty optional means no target was found. The code-page tests
 * also lay out a small Wine prefix around the link, because the same 8-bit bytes stand for
 * different letters depending on the prefix's registry.
 */
#include "support/TestMain.h"

#include "engine/ShellLink.h"

#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace {

// Stores the low byte first, as the shell-link format does. Both bytes must already exist in
// `bytes`: the assignment overwrites and does not insert, so callers size the array first.
void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Same byte order over four bytes: 0x1234ABCD is stored as CD AB 34 12.
void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The 76-byte shell-link header: size, the shell-link class id, flags, attributes, times, size,
// icon, show command, hot key. `headerSize` lets a test break the first field.
QByteArray header(quint32 flags, quint32 headerSize = 0x4C)
{
    // Fields not set below, such as the times and the hot key, stay zero. The length is fixed at
    // 76 (0x4C) whatever `headerSize` claims, so appended data starts at offset 76.
    QByteArray bytes(76, '\0');
    put32(bytes, 0, headerSize);
    // The cast is needed because 0xC0 does not fit a signed char, and braces reject a narrowing
    // conversion.
    const char classId[16]
        = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, char(0xC0), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // The explicit length matters: the id contains zero bytes, at which a plain C string would
    // end. Replacing 16 bytes with 16 keeps the later offsets in place.
    bytes.replace(4, 16, QByteArray(classId, 16));
    put32(bytes, 20, flags);
    put32(bytes, 24, 0x20); // archive
    put32(bytes, 52, 4096); // target size
    put32(bytes, 60, 1); // show normal
    return bytes;
}

// Bits of the header's flags field, which announce the sections that follow the header. shortcut()
// sets all four: 0x02 + 0x08 + 0x10 + 0x80 = 0x9A.
constexpr quint32 hasLinkInfo = 0x02;
constexpr quint32 hasRelativePath = 0x08;
constexpr quint32 hasWorkingDir = 0x10;
constexpr quint32 isUnicode = 0x80;

// Link information with a volume id and an 8-bit local base path, as Windows writes it for a file
// on a local drive.
QByteArray linkInfo(const QByteArray& localBasePath)
{
    // Sixteen bytes of fixed fields plus the one zero byte of the empty label make the size 17;
    // the label offset 16 points at that zero byte.
    QByteArray volumeId(16, '\0');
    put32(volumeId, 0, 17); // size including the empty label
    put32(volumeId, 4, 3); // fixed drive
    put32(volumeId, 8, 0x1234ABCD); // serial number
    put32(volumeId, 12, 16); // label offset
    volumeId.append('\0');

    // Offsets count from the start of the link information, not of the file. For the ten
    // characters of C:\end.exe the volume id is at 28, the path at 28 + 17 = 45, the empty suffix
    // at 45 + 10 + 1 = 56, and the whole block takes 57 bytes.
    const quint32 headerLength = 0x1C;
    const quint32 volumeOffset = headerLength;
    const quint32 baseOffset = volumeOffset + quint32(volumeId.size());
    const quint32 suffixOffset = baseOffset + quint32(localBasePath.size()) + 1;
    QByteArray info(int(headerLength), '\0');
    put32(info, 4, headerLength);
    put32(info, 8, 1); // volume id and local base path
    put32(info, 12, volumeOffset);
    put32(info, 16, baseOffset);
    put32(info, 24, suffixOffset);
    // The first zero byte ends the base path; the second is the empty suffix that `suffixOffset`
    // points to.
    info += volumeId + localBasePath + '\0' + QByteArray(1, '\0');
    // Written last because the size covers the whole block, which is complete only after the
    // append.
    put32(info, 0, quint32(info.size()));
    return info;
}

// Two bytes per UTF-16 unit, low byte first, then a two-byte terminator. An empty text still
// yields the terminator, which is how the empty Unicode suffix is made.
QByteArray utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes + QByteArray(2, '\0');
}

// Link information as newer Windows writes it: the local base path once in the ANSI code page and
// once more as UTF-16 text (header size 0x24 with the two Unicode offsets).
QByteArray linkInfoWithUnicode(const QByteArray& localBasePath, const QString& unicodePath)
{
    QByteArray volumeId(16, '\0');
    put32(volumeId, 0, 17);
    put32(volumeId, 4, 3);
    put32(volumeId, 12, 16);
    volumeId.append('\0');

    const quint32 headerLength = 0x24;
    const quint32 volumeOffset = headerLength;
    const quint32 baseOffset = volumeOffset + quint32(volumeId.size());
    const quint32 suffixOffset = baseOffset + quint32(localBasePath.size()) + 1;
    const quint32 unicodeBaseOffset = suffixOffset + 1;
    const quint32 unicodeSuffixOffset = unicodeBaseOffset + quint32(utf16(unicodePath).size());
    QByteArray info(int(headerLength), '\0');
    put32(info, 4, headerLength);
    put32(info, 8, 1);
    put32(info, 12, volumeOffset);
    put32(info, 16, baseOffset);
    put32(info, 24, suffixOffset);
    put32(info, 28, unicodeBaseOffset);
    put32(info, 32, unicodeSuffixOffset);
    // The pieces must be appended in the order in which the offsets were summed, or the header
    // fields would point into the wrong text.
    info += volumeId + localBasePath + '\0' + QByteArray(1, '\0') + utf16(unicodePath) + utf16(QString());
    put32(info, 0, quint32(info.size()));
    return info;
}

// A counted UTF-16 string of the string-data section.
QByteArray stringData(const QString& text)
{
    // The count is in UTF-16 units, not bytes, and no terminator follows, unlike in utf16(). Being
    // 16 bits wide, it holds at most 65535.
    QByteArray bytes(2, '\0');
    put16(bytes, 0, quint16(text.size()));
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A Start-menu shortcut as Windows writes it: local base path in the link information, relative
// path and working folder as UTF-16 strings.
QByteArray shortcut(const QByteArray& localBasePath)
{
    // The format fixes this order of sections; the four zero bytes at the end close the file's
    // extra data. The relative path ends in .exe too, but as UTF-16 it has a zero after each
    // letter and so does not look like an 8-bit path.
    return header(hasLinkInfo | hasRelativePath | hasWorkingDir | isUnicode) + linkInfo(localBasePath)
        + stringData(QStringLiteral("..\\..\\..\\Program Files\\App\\app.exe"))
        + stringData(QStringLiteral("C:\\Program Files\\App")) + QByteArray(4, '\0');
}

QByteArray zeroTerminated(const QByteArray& text)
{
    return text + '\0';
}

} // namespace

class TestShellLink : public QObject
{
    Q_OBJECT

private slots:
    void target_data();
    void target();
    void unreadableFileGivesNothing();
    void eightBitPathInThePrefixCodePage_data();
    void eightBitPathInThePrefixCodePage();
    void aReaderKeepsThePrefixCodePageForItsWalk();

private:
    QTemporaryDir m_dir;
};

// Rows built on header(0) announce no sections, so their paths have to be found among the raw
// bytes after the header. The other rows carry link information, except the one that holds nothing
// but a UTF-16 string.
void TestShellLink::target_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QString>>("expected");

    const QByteArray path = "C:\\Program Files\\Notepad++\\notepad++.exe";
    QTest::newRow("the local base path of a shortcut is its target")
        << shortcut(path) << std::optional<QString>(QString::fromLatin1(path));
    QTest::newRow("paths naming a .lnk or a folder are skipped for a later path ending in .EXE")
        << header(0) + zeroTerminated("C:\\Users\\Public\\Desktop\\Spiel.lnk") + zeroTerminated("C:\\Games\\")
            + QByteArray("\x01\x02", 2) + zeroTerminated("D:\\SPIELE\\START.EXE")
        << std::optional<QString>(QStringLiteral("D:\\SPIELE\\START.EXE"));
    QTest::newRow("a lower-case drive letter and a mixed-case ending count") << header(0)
            + zeroTerminated("e:\\Spiele\\Run.ExE") << std::optional<QString>(QStringLiteral("e:\\Spiele\\Run.ExE"));
    // 3 characters for the drive, 392 letters and 4 for the ending make 399, the longest length
    // accepted.
    QTest::newRow("a path of 399 characters is taken")
        << header(0) + zeroTerminated("C:\\" + QByteArray(392, 'a') + ".exe")
        << std::optional<QString>(QStringLiteral("C:\\") + QString(392, QLatin1Char('a')) + QStringLiteral(".exe"));
    // One letter more makes 400. The short path behind it shows that the search goes on after an
    // over-long one.
    QTest::newRow("a path of 400 characters is ignored")
        << header(0) + zeroTerminated("C:\\" + QByteArray(393, 'a') + ".exe") + zeroTerminated("C:\\kurz.exe")
        << std::optional<QString>(QStringLiteral("C:\\kurz.exe"));
    QTest::newRow("a UTF-8 path keeps its letters")
        << header(0) + zeroTerminated(QStringLiteral("C:\\Spiele\\Überfall.exe").toUtf8())
        << std::optional<QString>(QStringLiteral("C:\\Spiele\\Überfall.exe"));
    // The byte 0xE9 for é is followed by a backslash here, which is not valid UTF-8, so the
    // fallback decoding applies. Latin-1 and Windows-1252 agree on this letter.
    QTest::newRow("Windows-1252 bytes outside a prefix are read as Windows-1252")
        << header(0) + zeroTerminated(QStringLiteral("C:\\Games\\Café\\café.exe").toLatin1())
        << std::optional<QString>(QStringLiteral("C:\\Games\\Café\\café.exe"));
    // The bytes are joined as single chars because a hex escape takes in all hex digits that
    // follow: "\x8Aach" would swallow the a and the c. toLatin1() could not supply them either, as
    // Latin-1 has no €, – or Š.
    const QByteArray western
        = QByteArray("C:\\Spiele\\") + '\x80' + "uro " + '\x96' + ' ' + '\x8A' + "ach\\" + '\xDC' + "bung.exe";
    QTest::newRow("Windows-1252 has its own letters between 0x80 and 0x9F") << header(0)
            + zeroTerminated(western) << std::optional<QString>(QStringLiteral("C:\\Spiele\\€uro – Šach\\Übung.exe"));
    QTest::newRow("the link's UTF-16 form of its local base path wins") << header(hasLinkInfo | isUnicode)
            + linkInfoWithUnicode("C:\\Games\\???\\game.exe", QStringLiteral("C:\\Games\\日本語\\game.exe"))
            + QByteArray(4, '\0') << std::optional<QString>(QStringLiteral("C:\\Games\\日本語\\game.exe"));
    QTest::newRow("a UTF-16 local base path that is no program leaves the 8-bit one") << header(hasLinkInfo | isUnicode)
            + linkInfoWithUnicode("C:\\Spiele\\Start.exe", QStringLiteral("C:\\Spiele\\Start.lnk"))
            + QByteArray(4, '\0') << std::optional<QString>(QStringLiteral("C:\\Spiele\\Start.exe"));
    QTest::newRow("a path without a terminating zero byte runs to the end of the file")
        << header(0) + QByteArray("C:\\end.exe") << std::optional<QString>(QStringLiteral("C:\\end.exe"));
    QTest::newRow("a path stored only as UTF-16 is not found")
        << header(isUnicode) + stringData(QStringLiteral("C:\\Games\\game.exe")) + QByteArray(8, '\0')
        << std::optional<QString>();
    // The nine characters and their zero byte replace ten bytes, so the header keeps its length.
    // The path lies at offsets 30 to 39, within the time fields.
    QTest::newRow("a path inside the 76-byte header is not seen")
        << QByteArray(header(0)).replace(30, 10, QByteArray("C:\\in.exe\0", 10)) + QByteArray(20, '\0')
        << std::optional<QString>();
    QTest::newRow("a file of exactly 81 bytes with a valid header gives nothing")
        << header(0) + QByteArray("C:\\ab") << std::optional<QString>();
    QTest::newRow("a file of 76 bytes gives nothing") << header(0) << std::optional<QString>();
    // The link information holds a path that is otherwise accepted, so the empty result rests on
    // the first header field.
    QTest::newRow("another header size gives nothing")
        << header(hasLinkInfo, 0x4D) + linkInfo(path) << std::optional<QString>();
    // The link still names app.exe in its relative path, so this row also shows that the relative
    // path is not taken as the target.
    QTest::newRow("a shortcut without any .exe path gives nothing")
        << shortcut("C:\\Users\\Public\\Documents\\Handbuch.pdf") << std::optional<QString>();
}

void TestShellLink::target()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);

    // The row's tag becomes the file name, so a tag must not contain a slash: that would name a
    // folder which does not exist, and opening would fail.
    const QString path = m_dir.filePath(QStringLiteral("%1.lnk").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; the path is opened again by name just below.
    file.close();

    QCOMPARE(ShellLink::target(path), expected);
}

void TestShellLink::unreadableFileGivesNothing()
{
    // First a file that does not exist, then a folder in place of a file.
    QCOMPARE(ShellLink::target(m_dir.filePath(QStringLiteral("fehlt.lnk"))), std::optional<QString>());
    QCOMPARE(ShellLink::target(m_dir.path()), std::optional<QString>());
}

void TestShellLink::eightBitPathInThePrefixCodePage_data()
{
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expected");

    const QByteArray start = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    // Wine spells the key "Codepage" and lists the code-page tables before the three values.
    const QByteArray key = "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1700000000\n"
                           "#time=1d9f0c2a3b4c5d6\n\"10000\"=\"c_10000.nls\"\n\"1251\"=\"c_1251.nls\"\n";
    const QByteArray later = "\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Language] 1700000000\n"
                             "\"Default\"=\"0419\"\n";
    // The value 1251 has to be picked out from among the table entries and the two other code
    // pages. C8 E3 F0 FB spell Игры in 1251 and are not valid UTF-8, since E3 cannot continue C8.
    QTest::newRow("a Cyrillic prefix (1251)")
        << start + key + "\"ACP\"=\"1251\"\n\"MACCP\"=\"10007\"\n\"OEMCP\"=\"866\"\n" + later
        << QByteArray("C:\\\xC8\xE3\xF0\xFB\\start.exe") << QStringLiteral("C:\\Игры\\start.exe");
    QTest::newRow("a Central European prefix (1250)")
        << start + key + "\"ACP\"=\"1250\"\n" + later << QByteArray("C:\\Hry\\\x8Akola\\hra.exe")
        << QStringLiteral("C:\\Hry\\Škola\\hra.exe");
    QTest::newRow("a Western prefix (1252)")
        << start + key + "\"ACP\"=\"1252\"\n" + later << QStringLiteral("C:\\Spiele\\Übung\\Start.exe").toLatin1()
        << QStringLiteral("C:\\Spiele\\Übung\\Start.exe");
    QTest::newRow("a prefix without a recorded code page reads Windows-1252")
        << start + later << QStringLiteral("C:\\Spiele\\Übung\\Start.exe").toLatin1()
        << QStringLiteral("C:\\Spiele\\Übung\\Start.exe");
    // Ü is C3 9C in UTF-8, which 1251 would show as two Cyrillic letters. The expected Ü means
    // valid UTF-8 takes precedence over the recorded code page.
    QTest::newRow("valid UTF-8 stays UTF-8 in any prefix")
        << start + key + "\"ACP\"=\"1251\"\n" + later << QStringLiteral("C:\\Spiele\\Übung\\Start.exe").toUtf8()
        << QStringLiteral("C:\\Spiele\\Übung\\Start.exe");
}

void TestShellLink::eightBitPathInThePrefixCodePage()
{
    QFETCH(QByteArray, registry);
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);

    // A prefix as Wine lays it out; the shortcut lies deep in its common Start menu.
    QTemporaryDir prefix;
    // ShellLink::target receives just the link's path, so the registry must be found from there:
    // system.reg lies in the prefix root, beside drive_c.
    const QString menu
        = prefix.filePath(QStringLiteral("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Spiel"));
    QVERIFY(QDir().mkpath(menu));
    QFile reg(prefix.filePath(QStringLiteral("system.reg")));
    QVERIFY(reg.open(QIODevice::WriteOnly));
    reg.write(registry);
    reg.close();
    QFile link(menu + QStringLiteral("/Spiel.lnk"));
    QVERIFY(link.open(QIODevice::WriteOnly));
    link.write(header(hasLinkInfo) + linkInfo(path) + QByteArray(4, '\0'));
    link.close();

    QCOMPARE(ShellLink::target(link.fileName()), std::optional<QString>(expected));
}

void TestShellLink::aReaderKeepsThePrefixCodePageForItsWalk()
{
    // Two shortcuts of one Cyrillic prefix whose paths are not UTF-8.
    QTemporaryDir prefix;
    const QString menu = prefix.filePath(QStringLiteral("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"));
    QVERIFY(QDir().mkpath(menu));
    // The lambda must return void, because QVERIFY expands to a plain `return` on failure.
    // Truncating lets the second call replace the first registry.
    auto writeRegistry = [&prefix](const QByteArray& codePage) {
        QFile reg(prefix.filePath(QStringLiteral("system.reg")));
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reg.write("WINE REGISTRY Version 2\n\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1700000000\n"
                  "\"ACP\"=\""
            + codePage + "\"\n");
    };
    writeRegistry("1251");
    QStringList links;
    for (const QString& name : {QStringLiteral("Eins.lnk"), QStringLiteral("Zwei.lnk")}) {
        QFile link(menu + u'/' + name);
        QVERIFY(link.open(QIODevice::WriteOnly));
        // Both links hold the same bytes, so a difference between results can come only from the
        // code page used.
        link.write(header(hasLinkInfo) + linkInfo("C:\\\xC8\xE3\xF0\xFB\\start.exe") + QByteArray(4, '\0'));
        links << link.fileName();
    }
    const std::optional<QString> cyrillic(QStringLiteral("C:\\Игры\\start.exe"));

    // The reader looks the code page up for the first shortcut and keeps it for the second: a
    // registry rewritten in between is not read again, while a lone read sees the change.
    ShellLink::Reader reader;
    // This read must come before the rewrite, as it is the one that makes the reader pick up 1251.
    QCOMPARE(reader.target(links.at(0)), cyrillic);
    writeRegistry("1252");
    QCOMPARE(reader.target(links.at(1)), cyrillic);
    // The same four bytes C8 E3 F0 FB read as Windows-1252 give Èãðû.
    QCOMPARE(ShellLink::target(links.at(1)), std::optional<QString>(QStringLiteral("C:\\Èãðû\\start.exe")));
}

QUILLFERN_TEST_MAIN(TestShellLink)
#include "TestShellLink.moc"
