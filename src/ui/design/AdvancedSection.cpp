/*
 * Shows a header that opens and closes a body, with the state shared by key. A click runs toggle()
 * and setExpanded(), which stores the state and announces it; each section with that key, the
 * sender included, then takes it up in follow(). From there m_open moves between 0 and 1, and
 * applyOpenness() turns each value into the header's height, the body's fade and the body's height
 * limit. The header keeps no open state of its own: it reads title, summary and openness from the
 * section.
 */
#include "ui/design/AdvancedSection.h"

#include "platform/Defaults.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/EffectNesting.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString kPrefix = QStringLiteral("ui.expanded.");

// Tells every section of a key when one of them changed it.
class ExpansionNotifier : public QObject
{
    Q_OBJECT

public:
    static ExpansionNotifier& shared()
    {
        static ExpansionNotifier* instance = new ExpansionNotifier();
        return *instance;
    }

signals:
    void changed(const QString& key, bool expanded);
};

// Draws the content faded and moved up by 4 px in proportion to how far the section is closed.
class RevealEffect final : public QGraphicsEffect
{
public:
    explicit RevealEffect(QObject* parent)
        : QGraphicsEffect(parent)
    {
    }

    void setOpenness(double openness)
    {
        m_openness = openness;
        update();
    }

protected:
    // At an openness of 0.25 the content is drawn at a quarter of full opacity and 3 px higher.
    // Fully open, it is drawn straight through.
    void draw(QPainter* painter) override
    {
        if (m_openness >= 1.0) {
            drawSource(painter);
            return;
        }
        painter->save();
        painter->setOpacity(m_openness);
        painter->translate(0, -4.0 * (1.0 - m_openness));
        drawSource(painter);
        painter->restore();
    }

private:
    double m_openness = 1.0;
};

constexpr double kTitleSize = 12.5;
constexpr double kChevronSize = 10;

} // namespace

// The header line: a plain button whose whole rectangle toggles the section.
class SectionHeader final : public QAbstractButton
{
public:
    explicit SectionHeader(AdvancedSection* section)
        : QAbstractButton(section)
        , m_section(section)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, section, &AdvancedSection::toggle);
    }

    // The summary's line shrinks away as the section opens. With a title 15 px and a caption 13 px
    // high, the height is 49 closed, 42 half open and 35 open.
    int naturalHeight() const
    {
        const QFontMetricsF title(Typography::system(kTitleSize, QFont::Medium));
        double h = 10 + title.height() + 10;
        if (m_section->m_summary) {
            const QFontMetricsF caption(Typography::font(TextStyle::caption));
            h += (1 + caption.height()) * (1.0 - m_section->openness());
        }
        return int(std::ceil(h));
    }

    QSize sizeHint() const override { return {200, naturalHeight()}; }
    QSize minimumSizeHint() const override { return {0, naturalHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double open = m_section->openness();
        const QFont titleFont = Typography::system(kTitleSize, QFont::Medium);
        const QFontMetricsF title(titleFont);
        const double top = 10;

        // The chevron, turned clockwise by up to a quarter.
        const double box = Symbols::boxSize(kChevronSize);
        const QPointF centre(box / 2, top + title.height() / 2);
        painter.save();
        // QPainter rotates about the origin, so the origin moves to the chevron's centre and the
        // box is drawn around it.
        painter.translate(centre);
        painter.rotate(90.0 * open);
        Symbols::draw(painter, QRectF(-box / 2, -box / 2, box, box), QStringLiteral("chevron.right"), kChevronSize,
            Foreground::tertiary.in(this));
        painter.restore();

        const double x = box + 9;
        const double textWidth = width() - x;
        painter.setFont(titleFont);
        painter.setPen(Foreground::primary.in(this));
        painter.drawText(QRectF(x, top, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
            title.elidedText(m_section->m_title, Qt::ElideRight, textWidth));
        if (m_section->m_summary && open < 1.0) {
            const QFont captionFont = Typography::font(TextStyle::caption);
            const QFontMetricsF caption(captionFont);
            painter.setOpacity(1.0 - open);
            painter.setFont(captionFont);
            painter.setPen(Foreground::tertiary.in(this));
            painter.drawText(QRectF(x, top + title.height() + 1, textWidth, caption.height()),
                Qt::AlignLeft | Qt::AlignVCenter, caption.elidedText(*m_section->m_summary, Qt::ElideRight, textWidth));
            painter.setOpacity(1.0);
        }
        if (FocusRing::shown(this)) {
            painter.setPen(QPen(Palette::accent.opacity(0.6).in(this), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The inset of 0.75 is half the pen width, which keeps the stroke inside the widget at
            // the sides.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 2.75, -0.75, -2.75), 6, 6);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        FocusRing::mousePressed(this);
        QAbstractButton::mousePressEvent(event);
    }

private:
    AdvancedSection* m_section;
};

AdvancedSection::AdvancedSection(
    const QString& title, std::optional<QString> summary, const QString& storageKey, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_summary(std::move(summary))
    , m_key(defaultsKey(storageKey))
{
    m_expanded = Defaults::shared().boolValue(m_key).value_or(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new SectionHeader(this);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_content = new QVBoxLayout(m_body);
    m_content->setContentsMargins(0, 4, 0, 12);
    m_content->setSpacing(0);
    // The body owns the effect. applyOpenness() casts graphicsEffect() back to RevealEffect, so no
    // other effect may be set on the body.
    m_body->setGraphicsEffect(new RevealEffect(m_body));
    column->addWidget(m_body);

    // The header's size and painting read m_open through openness(), so neither may be asked for
    // before this. Starting at the stored state means an open section does not unfold when
    // created.
    m_open = new AnimatedValue(this, m_expanded ? 1.0 : 0.0);
    connect(m_open, &AnimatedValue::changed, this, &AdvancedSection::applyOpenness);
    // The initial value emits no changed signal, so the first layout is applied by hand.
    applyOpenness(m_open->value());

    connect(&ExpansionNotifier::shared(), &ExpansionNotifier::changed, this, [this](const QString& key, bool expanded) {
        if (key == m_key)
            follow(expanded);
    });
}

QString AdvancedSection::defaultsKey(const QString& storageKey)
{
    // "power" becomes "ui.expanded.power" while a whole key passes unchanged, so both forms share
    // one state.
    return storageKey.startsWith(kPrefix) ? storageKey : kPrefix + storageKey;
}

void AdvancedSection::setSummary(std::optional<QString> summary)
{
    m_summary = std::move(summary);
    m_header->updateGeometry();
    // A fixed height overrides the size hint, so it has to be set anew when the summary's line
    // comes or goes.
    static_cast<SectionHeader*>(m_header)->setFixedHeight(static_cast<SectionHeader*>(m_header)->naturalHeight());
    m_header->update();
}

void AdvancedSection::setExpanded(bool expanded)
{
    // m_expanded is left alone here: the signal brings the change back through follow(), where a
    // section still holding the old state takes it up.
    Defaults::shared().setBool(m_key, expanded);
    emit ExpansionNotifier::shared().changed(m_key, expanded);
}

void AdvancedSection::follow(bool expanded)
{
    // setExpanded() announces repeats too; dropping them here makes expandedChanged mean a real
    // change.
    if (expanded == m_expanded)
        return;
    // Set before the animation, which may jump to its end at once and run applyOpenness() inside
    // the call.
    m_expanded = expanded;
    m_open->animateTo(expanded ? 1.0 : 0.0, Motion::smooth);
    emit expandedChanged(expanded);
}

void AdvancedSection::addContent(QWidget* widget)
{
    m_content->addWidget(widget);
}

double AdvancedSection::openness() const
{
    return m_open->value();
}

bool AdvancedSection::showsSummary() const
{
    return m_summary.has_value() && openness() < 1.0;
}

void AdvancedSection::applyOpenness(double openness)
{
    auto* header = static_cast<SectionHeader*>(m_header);
    header->setFixedHeight(header->naturalHeight());
    header->update();
    auto* reveal = static_cast<RevealEffect*>(m_body->graphicsEffect());
    reveal->setOpenness(std::clamp(openness, 0.0, 1.0));
    // Only while it moves: content with fading parts of its own (unfolding rows) cannot paint
    // inside an effect.
    EffectNesting::setActive(reveal, m_body, openness > 0.0 && openness < 1.0);
    // A hidden body takes no room in the column. The limit is lifted as well, so no leftover from
    // the animation stays on it.
    if (openness <= 0.0) {
        m_body->setVisible(false);
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    m_body->setVisible(true);
    if (openness >= 1.0) {
        // Without lifting the limit, content that grows later would be cut at the last animated
        // height.
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // On the way, the content takes a growing share of its natural height.
    const int natural
        = m_body->hasHeightForWidth() ? m_body->heightForWidth(std::max(1, width())) : m_body->sizeHint().height();
    // A natural height of 200 at an openness of 0.25 allows 50 px.
    m_body->setMaximumHeight(int(std::round(natural * openness)));
}

#include "AdvancedSection.moc"
