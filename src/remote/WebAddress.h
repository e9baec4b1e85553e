#pragma once

#include <QString>

#include <optional>

// Reads the scheme and host of an address as they are written. Host rules of the remote services
// compare the host as written (a capitalised host is not the same as the lower-case one), and
// QUrl folds hosts to lower case, so the text itself is read here.
namespace WebAddress {

struct Parts {
    QString scheme; // as written, empty when the text has none
    QString host; // as written, without user info, port or IPv6 brackets; empty when there is none
};

// The parts of an address, or absent when the text is not one unambiguous address: it contains a
// backslash, white space or a control character (browsers and QUrl would read such a text
// differently), QUrl does not accept it, or QUrl would reach another host than the one written.
std::optional<Parts> parse(const QString& text);

// An https address (scheme in any case) whose host, as written, is the maker's web host or a host
// under it (ending in "." followed by the web host).
bool isOnWebHost(const QString& text);

} // namespace WebAddress
