#pragma once

#include <QString>

#include <optional>

// Facts about the machine: processor, cores, memory, GPU cores, the displays' highest refresh
// rate and largest size, and a German one-line summary. The processor and memory facts are read
// once per process; the display facts anew on every request (on the GUI thread; elsewhere there
// are no displays).
namespace HardwareProfile {

struct Facts {
    QString chipName; // "Unbekannter Prozessor" when the system names none
    int performanceCores = 0; // all cores unless the processor is hybrid
    int efficiencyCores = 0;
    int totalCores = 0;
    int memoryGB = 0; // rounded to the nearest whole GB
    std::optional<int> gpuCores; // none where the system reports no GPU core count

    bool operator==(const Facts&) const = default;
};

struct DisplaySize {
    int width = 0;
    int height = 0;

    bool operator==(const DisplaySize&) const = default;
};

// The processor and memory facts, read once on first use (thread-safe) and kept.
const Facts& facts();
// The same, read now (tests read a fixture tree with it).
Facts readFacts();

QString chipName();
int performanceCores();
int efficiencyCores();
int totalCores();
int memoryGB();
std::optional<int> gpuCores();

// The highest rounded refresh rate above 0 of the active displays.
std::optional<int> maxDisplayRefreshHz();
// The active display mode with the largest pixel area; the first on equal areas.
std::optional<DisplaySize> largestDisplaySize();

// The texture-pool share in percent of graphics memory for an amount of memory: below 10 GB 15,
// below 18 GB 20, below 24 GB 25, up to 35 GB 28, above that 35. Every user of a texture-pool share
// takes it from here.
int memoryTexturePercent(int memoryGB);
// For this machine's memory.
int memoryTexturePercent();

// "Intel(R) Core(TM) i7-1165G7 · 8 Kerne · 16 GB", "… · 24 Kerne (16P/8E) · …".
QString summary(const Facts& facts);
QString summary();

// Named kernel values; none when the value does not exist here.
std::optional<QString> sysctlString(const QString& name);
std::optional<qint64> sysctlInt(const QString& name);

} // namespace HardwareProfile
