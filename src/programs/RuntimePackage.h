#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One installer of a runtime that the program prefix may need and that is downloaded from its
// vendor: where it comes from, the name it is kept under in the data root's "Downloads" folder and
// the SHA-256 it must have. Nothing downloaded is ever run unless its digest is exactly this one.
struct RuntimePackage {
    QString name; // display name, used in status texts and messages (".NET Framework 4.8")
    QString file; // file name inside Downloads
    QUrl url; // the vendor's download address (https)
    QString sha256; // digest of exactly that vendor file: 64 lower-case hexadecimal digits
    int megabytes = 0; // the download size shown in the status text

    bool operator==(const RuntimePackage&) const = default;

    // The two offline installers of .NET Framework. Their addresses and digests are settings of
    // the build (QUILLFERN_DOTNET40_URL/_SHA256, QUILLFERN_DOTNET48_URL/_SHA256).
    static RuntimePackage dotNet40();
    static RuntimePackage dotNet48();

    // Tests: the address and digest to use instead of the build's for either package (name, file
    // and size stay); nullopt restores the build's.
    struct Source {
        QUrl url;
        QString sha256;
    };
    static void setSourcesForTesting(std::optional<Source> dotNet40, std::optional<Source> dotNet48);
};
