/*
 * Sets one text entry in a property list file. The file is read whole and parsed, the root
 * dictionary is changed in memory, and the result is encoded again and written back. Each check
 * returns before the write, so a file that does not parse or already holds the text is left alone.
 */
#include "engine/InfoPlist.h"

#include "platform/DocumentFile.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

namespace InfoPlist {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // libplist hands out a copy of the text, which has to be freed here once the QString is made.
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (!text)
        return std::nullopt;
    QString value = QString::fromUtf8(text);
    std::free(text);
    return value;
}

} // namespace

Outcome setString(const QString& path, const QString& key, const QString& value)
{
    const auto read = DocumentFile::read(path);
    // An empty file counts as unreadable, and so does one too long for the 32-bit length libplist
    // takes.
    if (!read.readable || read.contents.isEmpty() || read.contents.size() > std::numeric_limits<uint32_t>::max())
        return Outcome::Unreadable;
    const auto length = static_cast<uint32_t>(read.contents.size());

    plist_t parsed = nullptr;
    plist_from_memory(read.contents.constData(), length, &parsed);
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return Outcome::Unreadable;

    const QByteArray keyUtf8 = key.toUtf8();
    // A missing key or a value of another type gives nullopt, which never equals a QString, so
    // both go on to be set.
    if (stringValue(plist_dict_get_item(root.get(), keyUtf8.constData())) == value)
        return Outcome::Unchanged;

    // The dictionary takes over the new node and replaces an entry already under the key; freeing
    // the node here would free it twice.
    plist_dict_set_item(root.get(), keyUtf8.constData(), plist_new_string(value.toUtf8().constData()));

    // Keep the format the file came in, so the bundle looks as its maker left it.
    const bool binary = plist_is_binary(read.contents.constData(), length) != 0;
    char* bytes = nullptr;
    uint32_t size = 0;
    if (binary)
        plist_to_bin(root.get(), &bytes, &size);
    else
        plist_to_xml(root.get(), &bytes, &size);
    if (!bytes)
        return Outcome::WriteFailed;
    const QByteArray encoded(bytes, static_cast<qsizetype>(size));
    if (binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);

    return DocumentFile::write(path, encoded) ? Outcome::Written : Outcome::WriteFailed;
}

} // namespace InfoPlist
