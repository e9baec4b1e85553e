/*
 * Loads a store's JSON document and tells a missing or empty file from an unusable one, so that a
 * later write can set the unusable one aside first.
 */
#include "platform/JsonStoreFile.h"

#include "platform/DocumentFile.h"
#include "platform/JsonCoding.h"

namespace JsonStoreFile {

Read read(const QString& path, QJsonValue::Type kind)
{
    Read result;
    const DocumentFile::ReadResult read = DocumentFile::read(path);
    result.exists = read.exists;
    if (!read.exists)
        return result;
    std::optional<QJsonDocument> document = JsonCoding::decode(read.contents);
    const bool expected = document
        && ((kind == QJsonValue::Array && document->isArray()) || (kind == QJsonValue::Object && document->isObject()));
    // Valid JSON of the wrong kind, such as "{}" where an array is expected, also counts as
    // unusable.
    if (read.readable && expected)
        result.document = std::move(document);
    else
        result.unusable = !read.readable || !read.contents.isEmpty();
    return result;
}

void write(const QString& path, const QByteArray& contents, bool& keepUnreadable)
{
    // This must precede the write, which replaces the file. Clearing the flag keeps later writes
    // from setting aside the store's own output.
    if (keepUnreadable) {
        DocumentFile::keepUnreadable(path);
        keepUnreadable = false;
    }
    DocumentFile::write(path, contents);
}

} // namespace JsonStoreFile
