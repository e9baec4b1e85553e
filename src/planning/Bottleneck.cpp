/*
 * Sorts a pair of load figures into one of four verdicts by fixed thresholds and supplies the
 * German advice for each.
 */
#include "planning/Bottleneck.h"

QString advice(Bottleneck bottleneck)
{
    switch (bottleneck) {
    case Bottleneck::gpu:
        return QStringLiteral("Die Grafik ist der Flaschenhals. Auflösung oder Schatten senken bringt am meisten — "
                              "mehr CPU-Kerne helfen hier nicht. Upscaling im Spiel einschalten.");
    case Bottleneck::cpu:
        return QStringLiteral("Die Übersetzung des Spielcodes bremst, nicht die Grafik. Auflösung und Texturen "
                              "dürfen höher — das ist praktisch gratis. Sichtweite und Physikdetails senken.");
    case Bottleneck::balanced:
        return QStringLiteral("GPU und CPU sind gleichmäßig ausgelastet — nah am Optimum für diese Einstellungen.");
    // Leaves the switch for the final return, which thus also answers for a value outside the
    // enum.
    case Bottleneck::idle:
        break;
    }
    return QStringLiteral("Beide haben Luft. Vermutlich greift eine Bildratenbegrenzung; im Modus „Volle Leistung“ "
                          "wäre mehr drin.");
}

// The order of the tests matters: 90 % GPU with 4 busy cores is gpu, 50 % with 3 is cpu, and 70 %
// with 3 falls through to balanced.
Bottleneck classifyBottleneck(double gpuPercent, double cpuCoresBusy)
{
    if (gpuPercent >= 85)
        return Bottleneck::gpu;
    if (gpuPercent < 60 && cpuCoresBusy >= 2.5)
        return Bottleneck::cpu;
    if (cpuCoresBusy >= 1.5 || gpuPercent >= 45)
        return Bottleneck::balanced;
    return Bottleneck::idle;
}
