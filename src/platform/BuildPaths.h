#pragma once

// Settings of this build that name places: on this machine, and the vendor installers' downloads.
// They are defined in a small source generated at configure time, not in a header or on the compile
// command line, so that only that one file depends on the checkout's folder or is compiled again
// when a setting changes (a compiler cache shared between checkouts reuses everything else).
namespace BuildPaths {
extern const char resourcesDir[];
// The network library (NetworkLibrary.h).
extern const char networkLibrary[];
// The built-in engine sources (the build's own engine archives) and their SHA-256; empty when the
// build has none.
extern const char stagingSource[];
extern const char stagingSha256[];
extern const char wineCXSource[];
extern const char wineCXSha256[];
extern const char dotNet40Url[];
extern const char dotNet40Sha256[];
extern const char dotNet48Url[];
extern const char dotNet48Sha256[];
}
