/*
 * Builds a fixed, scrollable page in its constructor; nothing here updates it later. A local table
 * supplies symbol, state, title and text, and a loop turns each entry into a Point, which draws
 * its own dividing line and takes its symbol's colour from colorOf(). Everything sits in a centred
 * column inside a content widget, which goes into the scroll area last.
 */
#include "ui/screens/onboarding/ExpectationsPage.h"

#include "ui/design/Centred.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ExpectationsPage::Point::Point(
    const QString& symbol, StatusRow::State state, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("expectationPoint"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The line belongs to the top of the point, so a stack of points has one above the first and
    // none below the last.
    outer->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.5), this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 15, 0, 15);
    row->setSpacing(14);
    auto* mark = new SymbolView(symbol, 17, colorOf(state), this);
    // Symbols differ in width; the fixed 24 makes the texts of all points start at 24 + 14 = 38
    // pixels.
    mark->setFixedWidth(24);
    // Aligned to the top, so the symbol stays beside the title when the text wraps onto more
    // lines.
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(new TextLabel(
        title, Typography::system(14, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap, this));
    column->addWidget(
        new TextLabel(text, Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, this));
    row->addLayout(column, 1);
    outer->addLayout(row);
}

DesignColor ExpectationsPage::Point::colorOf(StatusRow::State state)
{
    // Without a default case the compiler can point out a state added to the enum later; the
    // return after the switch covers values outside it.
    switch (state) {
    case StatusRow::State::ok:
        return Palette::ok;
    case StatusRow::State::warn:
        return Palette::warn;
    case StatusRow::State::bad:
        return Palette::bad;
    case StatusRow::State::neutral:
        return Foreground::secondary;
    }
    return Foreground::secondary;
}

ExpectationsPage::ExpectationsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expectationsPage"));
    // Has no parent yet; it gets its place when it is passed to the scroll area at the end of the
    // constructor.
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content, 540, QMargins(40, 34, 40, 34), 22);
    // The labels and points are created under the widget this column lays out, which need not be
    // the content widget itself.
    QWidget* holder = column->parentWidget();

    auto* header = new QVBoxLayout;
    header->setSpacing(7);
    header->addWidget(new TextLabel(QStringLiteral("Bevor es losgeht"), Typography::system(26, QFont::DemiBold),
        Foreground::primary, TextLabel::Lines::wrap, holder));
    // The sentence promises four things, so it has to change with the number of entries below.
    header->addWidget(new TextLabel(
        QStringLiteral("Vier Dinge, die du wissen solltest — bevor Quillfern rund 350 MB von fremden Servern lädt."),
        Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, holder));
    column->addLayout(header);

    struct Entry {
        const char* symbol;
        StatusRow::State state;
        QString title;
        QString text;
    };
    // Shown in this order. The symbol names have to stay within Latin-1, because the loop below
    // converts them with fromLatin1().
    const QList<Entry> entries {
        {"eurosign.circle", StatusRow::State::ok, QStringLiteral("Kostenlos, finanziert über Werbung"),
            QStringLiteral("In der Bibliothek erscheint eine als „Anzeige“ gekennzeichnete Karte. Kein Werbenetzwerk, "
                           "keine Personalisierung, kein Tracking — und abschaltbar.")},
        {"lock.shield", StatusRow::State::ok, QStringLiteral("Deine Daten bleiben auf dem Gerät"),
            QStringLiteral("Kein Konto, keine Anmeldung. Quillfern lädt die Laufzeitumgebung von deren Servern und "
                           "prüft auf Aktualisierungen — mehr verlässt deinen Mac nicht.")},
        {"square.and.arrow.down", StatusRow::State::neutral, QStringLiteral("Du brauchst deine eigenen Programme"),
            QStringLiteral("Quillfern enthält weder Spiele noch Anwendungen und umgeht keinen Kopierschutz. Bei Steam "
                           "meldest du dich mit deinem eigenen Konto an.")},
        {"exclamationmark.triangle", StatusRow::State::warn, QStringLiteral("Nicht alles läuft"),
            QStringLiteral("Titel mit Anti-Cheat im Systemkern (Easy Anti-Cheat, BattlEye) und Programme mit eigenem "
                           "Windows-Treiber sind grundsätzlich nicht lauffähig. Sichere vorher deine Daten.")},
    };
    auto* points = new QVBoxLayout;
    // No gap is needed: each point brings 15 pixels above and below its own row.
    points->setSpacing(0);
    for (const Entry& entry : entries)
        points->addWidget(new Point(QString::fromLatin1(entry.symbol), entry.state, entry.title, entry.text, holder));
    column->addLayout(points);

    column->addWidget(
        new TextLabel(QStringLiteral("Öffentliche Vorschau: Nicht jedes Spiel und Programm läuft unter Wine."),
            Typography::font(TextStyle::callout), Foreground::tertiary, TextLabel::Lines::wrap, holder));
    // Takes up the spare height of a tall window, so the content stays together at the top.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlainScrollArea(content, this));
}
