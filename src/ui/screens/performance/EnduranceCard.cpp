/*
 * Turns one power reading of a running game into estimated battery times and shows them as bars.
 * follow() is the entry point: it passes the inputs to rows(), which takes the figures from
 * projections(), formats them through duration() and marks the capped rung. These computing
 * methods are static and touch no widget. The card keeps no copy of the inputs, so new readings
 * show up after another call of follow().
 */
#include "ui/screens/performance/EnduranceCard.h"

#include "planning/FrameGovernor.h"
#include "platform/Format.h"
#include "ui/design/Card.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The frame rate at which the game is taken to draw what it draws now: the cap in force, else the
// display's rate, else 60.
int referenceFPS(const EnduranceCard::Inputs& inputs)
{
    // The user's cap goes through harmonic() first, so the rate it returns counts here, not the
    // raw setting; the automatic cap is taken as it is.
    const int capped = inputs.capEnabled ? FrameGovernor::harmonic(inputs.cap, inputs.hz).fps : inputs.automaticCap;
    if (capped >= 1)
        return capped;
    // A missing refresh rate becomes 60, but one that is present and 0 stays 0, which makes
    // projections() return nothing.
    return inputs.hz.value_or(60);
}

// The rung to highlight; unlike the reference rate it has no fallback.
int capInForce(const EnduranceCard::Inputs& inputs)
{
    return inputs.capEnabled ? FrameGovernor::harmonic(inputs.cap, inputs.hz).fps : inputs.automaticCap;
}

} // namespace

EnduranceCard::EnduranceCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("enduranceCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(16, 11, false, this);
    outer->addWidget(card);
    card->contentLayout()->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* title = new QWidget(card);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(5);
    titleRow->addWidget(new SymbolView(QStringLiteral("battery.75"), 12.5, Foreground::primary, title));
    titleRow->addWidget(new TextLabel(QStringLiteral("Akkureichweite je Bildrate"),
        Typography::system(12.5, QFont::DemiBold), Foreground::primary, TextLabel::Lines::one, title));
    title->setToolTip(TextLabel::plainToolTip(
        QStringLiteral("Aus der gemessenen Aufnahme dieses Spiels und dem Grundverbrauch ohne Spiel. Die halbe "
                       "Bildrate ist nicht die doppelte Laufzeit.")));
    header->addWidget(title);
    header->addStretch(1);
    m_baseline = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::tertiary, TextLabel::Lines::one, card);
    m_baseline->setObjectName(QStringLiteral("baseline"));
    header->addWidget(m_baseline);
    card->contentLayout()->addLayout(header);

    m_bars = new ComparisonBars({}, Palette::accent, card);
    card->addContent(m_bars);
}

QList<PowerMetrics::Projection> EnduranceCard::projections(const Inputs& inputs)
{
    const int reference = referenceFPS(inputs);
    QList<int> ladder = FrameGovernor::harmonicLadder(inputs.hz);
    std::sort(ladder.begin(), ladder.end());
    const double energy = inputs.remainingWattHours.value_or(0);
    // The negated comparisons also catch NaN, for which every comparison is false. Past this point
    // the reference rate and the draw above idle are both positive.
    if (reference < 1 || !(inputs.idleWatts < inputs.watts) || !(energy > 0) || ladder.isEmpty())
        return {};

    const double current = energy / std::max(inputs.watts, 0.5) * 60;
    const double perFrame = (inputs.watts - inputs.idleWatts) / reference;
    QList<PowerMetrics::Projection> projections;
    for (const int rung : ladder) {
        // With 10 W idle, 40 W now at a reference of 60 and 50 Wh left, one frame per second costs
        // 0.5 W. A rung of 30 then draws 10 + 15 = 25 W and lasts 120 minutes against 75 now: a
        // gain of 60 percent, not 100.
        const double watts = inputs.idleWatts + perFrame * rung;
        const double minutes = energy / std::max(watts, 0.5) * 60;
        PowerMetrics::Projection projection;
        projection.fps = rung;
        projection.watts = watts;
        projection.minutes = int(std::lround(minutes));
        // Cut towards zero, so neither side is overstated: 7.9 becomes 7 and -7.9 becomes -7.
        projection.relativeGain = int(std::trunc((minutes / current - 1) * 100));
        projections.append(projection);
    }
    return projections;
}

QList<ComparisonBars::Row> EnduranceCard::rows(const Inputs& inputs)
{
    const int highlighted = capInForce(inputs);
    QList<ComparisonBars::Row> rows;
    const QList<PowerMetrics::Projection> all = projections(inputs);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        ComparisonBars::Row row;
        row.id = QString::number(it->fps);
        row.label = QString::number(it->fps) + QStringLiteral(" B/s");
        row.value = double(it->minutes);
        row.display = duration(it->minutes);
        row.highlighted = it->fps == highlighted;
        rows.append(row);
    }
    return rows;
}

QString EnduranceCard::duration(int minutes)
{
    if (minutes < 1)
        return QStringLiteral("–");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    // 125 minutes give 125 / 60 = 2 and 125 % 60 = 5, padded to two digits: "2 h 05 min".
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool EnduranceCard::follow(const Inputs& inputs)
{
    const QList<ComparisonBars::Row> shown = rows(inputs);
    m_baseline->setText(QStringLiteral("Grundverbrauch ") + Format::fixed(inputs.idleWatts, 1) + QStringLiteral(" W"));
    m_bars->setRows(shown);
    return !shown.isEmpty();
}
