#include "ui/screens/gamedetail/AdviceSection.h"

#include "planning/Advisor.h"
#include "planning/BenchmarkStore.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/EntranceEffect.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Presence.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Section2.h"
#include "ui/design/Shapes.h"
#include "ui/design/Surface.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString weightSymbol(Advice::Weight weight)
{
    switch (weight) {
    case Advice::Weight::big:
        return QStringLiteral("arrow.up.forward.circle.fill");
    case Advice::Weight::medium:
        return QStringLiteral("wand.and.stars");
    case Advice::Weight::small:
        return QStringLiteral("slider.horizontal.3");
    }
    return QStringLiteral("slider.horizontal.3");
}

// "Übernehmen": a capsule filled by weight (the accent gradient for big advice, the strong surface
// otherwise), outlined inside its edge.
class ApplyButton final : public QAbstractButton
{
public:
    ApplyButton(bool big, QWidget* parent)
        : QAbstractButton(parent)
        , m_big(big)
    {
        setObjectName(QStringLiteral("applyAdvice"));
        setText(QStringLiteral("Übernehmen"));
        setFont(Typography::system(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        PressableStyle::apply(this, 0.972);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(
            int(std::ceil(metrics.horizontalAdvance(text()) + 2 * 14)), int(std::ceil(metrics.height() + 2 * 6.5)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF area = rect();
        const QPainterPath capsule = Shapes::capsule(area);
        if (m_big) {
            QLinearGradient fill(area.topLeft(), area.topRight());
            fill.setColorAt(0, Palette::accent.in(this));
            fill.setColorAt(1, Palette::spectrum2.in(this));
            painter.fillPath(capsule, fill);
        } else {
            painter.fillPath(capsule, Palette::surfaceStrong.in(this));
        }
        const QColor outline = m_big ? QColor::fromRgbF(1, 1, 1, 0.2f) : Palette::line.in(this);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
            painter.drawPath(Shapes::capsule(area.adjusted(1, 1, -1, -1)));
        }
        painter.setPen(m_big ? QColor(Qt::white) : Foreground::primary.in(this));
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_big;
};

// The change line: a quiet rounded field with an arrow before the change.
class ChangeLine final : public QWidget
{
public:
    ChangeLine(const QString& change, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("adviceChange"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 6, 9, 6);
        row->setSpacing(7);
        auto* arrow = new SymbolView(QStringLiteral("arrow.right"), 9, Foreground::tertiary, this);
        row->addWidget(arrow, 0, Qt::AlignVCenter);
        auto* text = new TextLabel(
            change, Typography::system(11.5, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, this);
        text->setObjectName(QStringLiteral("adviceChangeText"));
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::roundedRect(rect(), 7), Palette::surface.in(this));
    }
};

// The confirmation of an applied advice, tinted in the ok colour.
class DoneRow final : public QWidget
{
public:
    DoneRow(const QString& change, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("adviceDone"));
        setProperty("change", change);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(11, 11, 11, 11);
        row->setSpacing(9);
        row->addWidget(
            new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, Palette::ok, this), 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* title = new TextLabel(QStringLiteral("Geändert: ") + change, Typography::system(12, QFont::Medium),
            Foreground::primary, TextLabel::Lines::wrap, this);
        title->setObjectName(QStringLiteral("adviceDoneTitle"));
        column->addWidget(title);
        column->addWidget(new TextLabel(
            QStringLiteral("Gilt ab dem nächsten Start. Quillfern misst nach und sagt dir, ob es geholfen hat."),
            Typography::system(10.5), Foreground::secondary, TextLabel::Lines::wrap, this));
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 11, Palette::ok.opacity(0.09).in(this));
        Shapes::strokeInside(painter, rect(), 11, Palette::ok.opacity(0.26).in(this));
    }
};

} // namespace

AdviceSection::AdviceSection(const SteamGame& game, const std::optional<GameFingerprint>& fingerprint,
    const std::optional<TranslationPlan>& plan, std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , m_game(game)
    , m_fingerprint(fingerprint)
    , m_plan(plan)
    , m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("adviceSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&BenchmarkStore::shared(), &BenchmarkStore::measurementsChanged, this, &AdviceSection::refresh);
    refresh();
}

void AdviceSection::setInputs(
    const std::optional<GameFingerprint>& fingerprint, const std::optional<TranslationPlan>& plan)
{
    m_fingerprint = fingerprint;
    m_plan = plan;
    refresh();
}

QList<Advice> AdviceSection::advice() const
{
    QList<Advice> list = Advisor::advice(m_game, m_fingerprint, m_plan);
    list.removeIf([this](const Advice& advice) { return m_applied.contains(advice.id); });
    return list;
}

void AdviceSection::apply(const Advice& advice)
{
    if (!advice.apply || m_applied.contains(advice.id))
        return;
    advice.apply();
    m_applied.insert(advice.id, advice.change);
    // The card shrinks a little while it fades, then the list is drawn anew with the done row.
    QWidget* leaving = m_cards.value(advice.id);
    const std::optional<Motion::Animation> animation = Motion::calmAnimation(Motion::appear);
    if (leaving && animation && leaving->isVisible()) {
        m_leaving = true;
        auto* effect = new EntranceEffect(0, 0.96, leaving);
        effect->setProgress(1);
        // The card's shadow, painted from behind it, goes at once.
        if (auto* surface = qobject_cast<Surface*>(leaving))
            surface->setShadowShown(false);
        leaving->setGraphicsEffect(effect);
        auto* value = new AnimatedValue(leaving, 1);
        connect(value, &AnimatedValue::changed, this, [this, effect](double progress) {
            effect->setProgress(std::clamp(progress, 0.0, 1.0));
            // An ease-out ends exactly at 0 and never passes it on the way.
            if (progress <= 0 && m_leaving) {
                m_leaving = false;
                refresh();
            }
        });
        value->animateTo(0, Motion::Animation::easeOut(Motion::quick.seconds() * 1.5));
    } else {
        refresh();
    }
    if (m_changed)
        m_changed();
}

QWidget* AdviceSection::card(const Advice& advice, QWidget* parent)
{
    const bool big = advice.weight == Advice::Weight::big;
    auto* surface = new Surface(18, 15, big, big ? std::optional(Palette::accent) : std::nullopt, parent);
    surface->setObjectName(QStringLiteral("adviceCard"));
    surface->setProperty("adviceID", advice.id);
    surface->contentLayout()->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        new SymbolView(weightSymbol(advice.weight), 13, big ? Palette::accent : Foreground::secondary, surface), 0,
        Qt::AlignVCenter);
    auto* title = new TextLabel(
        advice.title, Typography::system(13.5, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap, surface);
    title->setObjectName(QStringLiteral("adviceTitle"));
    header->addWidget(title, 1);
    surface->contentLayout()->addLayout(header);

    auto* evidence = new TextLabel(
        advice.evidence, Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, surface);
    evidence->setObjectName(QStringLiteral("adviceEvidence"));
    surface->addContent(evidence);
    surface->addContent(new ChangeLine(advice.change, surface));

    if (advice.apply) {
        auto* button = new ApplyButton(big, surface);
        connect(button, &QAbstractButton::clicked, this, [this, advice] { apply(advice); });
        surface->contentLayout()->addWidget(button, 0, Qt::AlignLeft);
    } else {
        auto* manual = new QHBoxLayout;
        manual->setSpacing(5);
        manual->addWidget(
            new SymbolView(QStringLiteral("hand.raised"), 10.5, Foreground::tertiary, surface), 0, Qt::AlignVCenter);
        auto* text
            = new TextLabel(QStringLiteral("Das musst du im Spiel selbst umstellen — Quillfern kann es hier nicht."),
                Typography::system(10.5), Foreground::tertiary, TextLabel::Lines::wrap, surface);
        text->setObjectName(QStringLiteral("adviceManual"));
        manual->addWidget(text, 1);
        surface->contentLayout()->addLayout(manual);
    }
    return surface;
}

QWidget* AdviceSection::doneRow(const QString& change, QWidget* parent)
{
    return new DoneRow(change, parent);
}

void AdviceSection::refresh()
{
    if (m_leaving)
        return;
    const QList<Advice> list = advice();
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_cards.clear();
    if (list.isEmpty() && m_applied.isEmpty()) {
        m_shownIDs = QSet<QString> {};
        hide();
        return;
    }

    auto* section = new Section2(QStringLiteral("Was sich verbessern lässt"),
        list.isEmpty() ? QStringLiteral("Alles umgesetzt") : QStringLiteral("Aus dem, was beim Spielen gemessen wurde"),
        nullptr, this);
    section->contentLayout()->setSpacing(10);
    QSet<QString> ids;
    for (const Advice& advice : list) {
        QWidget* widget = card(advice, section);
        section->addContent(widget);
        m_cards.insert(advice.id, widget);
        ids.insert(advice.id);
        // A card that was not there before comes in from above.
        if (m_shownIDs && !m_shownIDs->contains(advice.id))
            Presence::enter(widget, QPointF(0, -8), Motion::appear);
    }
    for (auto it = m_applied.constBegin(); it != m_applied.constEnd(); ++it) {
        QWidget* row = doneRow(it.value(), section);
        row->setProperty("adviceID", it.key());
        section->addContent(row);
        if (!m_shownDone.contains(it.key()))
            Presence::enter(row, QPointF(0, -8), Motion::appear);
    }
    m_shownIDs = ids;
    m_shownDone = QSet<QString>(m_applied.keyBegin(), m_applied.keyEnd());
    m_content = section;
    m_layout->addWidget(section);
    show();
}
