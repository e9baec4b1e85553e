/*
 * Builds a gallery page and a symbol sheet from the design components, renders each in light and
 * dark, and then checks that preparing the symbol font leaves the drawn symbols unchanged. The
 * builder functions return widgets without a parent; layouts and sections take them over until one
 * background widget holds the whole tree. The design system is installed once, before the slots
 * run. The font slot changes font state shared by the whole process, so its reference picture has
 * to be taken before the preparation starts.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/BrandMark.h"
#include "ui/design/Card.h"
#include "ui/design/Depth.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/Palette.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Section2.h"
#include "ui/design/SegmentedChoice.h"
#include "ui/design/StatementCard.h"
#include "ui/design/StatusDot.h"
#include "ui/design/StatusRow.h"
#include "ui/design/Surface.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace {

// The label has no parent yet. The caller must hand it to a layout or a section, or nothing will
// own it.
TextLabel* text(const QString& s, TextStyle style = TextStyle::callout, DesignColor color = Foreground::secondary)
{
    return new TextLabel(s, Typography::font(style), color);
}

// Puts the widgets side by side, centred on one line. The stretch at the end takes the spare
// width, so they stay together at the left instead of spreading. The layout is installed on the
// holder, which therefore becomes their parent.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* holder = new QWidget();
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return holder;
}

// A swatch of one design colour on the window.
class Swatch final : public QWidget
{
public:
    explicit Swatch(DesignColor color)
        : m_color(color)
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is asked for in each paint with the widget at hand, not kept from
        // construction, so the same swatch can be painted in either scheme.
        p.setBrush(m_color.in(this));
        p.setPen(QPen(Palette::line.in(this), 1));
        // A pen one pixel wide is centred on its path. Moved in by half a pixel, the outline runs
        // from 0.5 to 33.5 and its stroke covers whole pixels from 0 to 34. On the bare rectangle
        // the outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    DesignColor m_color;
};

QWidget* paletteSection()
{
    auto* section = new Section2(QStringLiteral("Farben"),
        QStringLiteral("Acht Farben folgen der Darstellung, zwei bleiben fest."),
        new Eyebrow(QStringLiteral("Palette")));
    auto* swatches = new QWidget();
    auto* grid = new QGridLayout(swatches);
    grid->setContentsMargins(0, 0, 0, 0);
    // Ten swatches of 34 pixels with nine gaps of 10 take 340 + 90 = 430 pixels, before a long
    // label such as surfaceStrong widens its column.
    grid->setHorizontalSpacing(10);
    const std::pair<DesignColor, const char*> colors[]
        = {{Palette::accent, "accent"}, {Palette::ok, "ok"}, {Palette::warn, "warn"}, {Palette::bad, "bad"},
            {Palette::surface, "surface"}, {Palette::surfaceStrong, "surfaceStrong"}, {Palette::line, "line"},
            {Palette::lineStrong, "lineStrong"}, {Palette::spectrum2, "spectrum2"}, {Palette::spectrum3, "spectrum3"}};
    // One counter serves both grid rows, which keeps a name under its own swatch. It advances once
    // both cells are filled.
    int column = 0;
    for (const auto& [color, name] : colors) {
        grid->addWidget(new Swatch(color), 0, column, Qt::AlignHCenter);
        auto* label = new TextLabel(
            QString::fromLatin1(name), Typography::system(8.5), Foreground::tertiary, TextLabel::Lines::one);
        grid->addWidget(label, 1, column, Qt::AlignHCenter);
        ++column;
    }
    section->addContent(swatches);
    return section;
}

QWidget* containersSection()
{
    auto* section = new Section2(QStringLiteral("Behälter"), std::nullopt, new QPushButton(QStringLiteral("Alle")));
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    // Room for the raised panel's shadow, which cannot reach outside its parent.
    const QMarginsF reach = Surface::shadowReach();
    // The extra room is added below, so the raised panel has to stay last in the column. The reach
    // is rounded up: 24.3 would give a margin of 25, where rounding down would cut the shadow's
    // last line.
    layout->setContentsMargins(0, 0, 0, qCeil(reach.bottom()));
    layout->setSpacing(14);
    auto* card = new Card(16, 11, false);
    card->addContent(text(QStringLiteral("Card: die schlichte Fläche mit feiner Kante.")));
    auto* emphasised = new Card(16, 11, true);
    emphasised->addContent(text(QStringLiteral("Card, hervorgehoben: kräftigere Fläche und Kante.")));
    auto* flat = new Surface(18, 15, false);
    flat->addContent(text(QStringLiteral("Surface mit Randlicht.")));
    auto* raised = new Surface(18, 15, true, Palette::accent);
    raised->addContent(text(
        QStringLiteral("Surface, angehoben, mit Akzentkante und Schatten."), TextStyle::callout, Foreground::primary));
    // The list needs one element type, and Card and Surface pointers do not share one by
    // themselves, hence the casts. The order here is the order on the page.
    for (QWidget* w : {static_cast<QWidget*>(card), static_cast<QWidget*>(emphasised), static_cast<QWidget*>(flat),
             static_cast<QWidget*>(raised)})
        layout->addWidget(w);
    section->addContent(column);
    return section;
}

QWidget* statusSection()
{
    auto* section = new Section2(QStringLiteral("Zustand"), QStringLiteral("Punkte, Zeilen und der Balken ohne Wert."));
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(row({new StatusDot(StatusDot::State::ok, 8), new StatusDot(StatusDot::State::warn, 8),
                              new StatusDot(StatusDot::State::bad, 8), new StatusDot(StatusDot::State::busy, 8),
                              new StatusDot(StatusDot::State::idle, 8)},
        16));
    layout->addWidget(new StatusRow(QStringLiteral("Engine"), StatusRow::State::ok, QStringLiteral("bereit")));
    layout->addWidget(
        new StatusRow(QStringLiteral("Steam"), StatusRow::State::warn, QStringLiteral("nicht angemeldet")));
    // Built without a value text, so that the picture covers this form of the row too.
    layout->addWidget(new StatusRow(QStringLiteral("Rosetta"), StatusRow::State::bad));
    layout->addWidget(new StatusRow(QStringLiteral("Programme"), StatusRow::State::neutral, QStringLiteral("3")));
    layout->addWidget(new IndeterminateBar());
    section->addContent(column);
    return section;
}

QWidget* brandSection()
{
    auto* section = new Section2(QStringLiteral("Marke"));
    section->addContent(
        row({new BrandMark(16, true), new BrandMark(26, true), new BrandMark(64, true), new BrandMark(48, false)}, 16));
    return section;
}

QWidget* choiceSection()
{
    auto* section
        = new Section2(QStringLiteral("Auswahl"), QStringLiteral("Segmente, aufklappbare Abschnitte und Aussagen."));
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new Eyebrow(QStringLiteral("Größe und Zustand")));
    // The argument after the segments repeats the id of one of them, here the middle one, to
    // choose what is selected. It has to match an id in the list.
    layout->addWidget(new SegmentedChoice(
        {{QStringLiteral("proven"), QStringLiteral("Bewährt"), QStringLiteral("checkmark.shield")},
            {QStringLiteral("experimental"), QStringLiteral("Experimentell"), QStringLiteral("flask")},
            {QStringLiteral("native"), QStringLiteral("Automatisch (empfohlen)"), QStringLiteral("cpu")}},
        QStringLiteral("experimental"), QStringLiteral("Neue Schalter, die auf manchen Macs schneller sind.")));
    // The last argument is the key under which a section remembers whether it is open. The two
    // sections need different keys, or opening this one could open the other as well.
    auto* open = new AdvancedSection(QStringLiteral("Grafikübersetzung"),
        QStringLiteral("Standard (sofort einsatzbereit)"), QStringLiteral("gallery.open"));
    open->setExpanded(true);
    open->addContent(text(QStringLiteral("Der Inhalt eines geöffneten Abschnitts.")));
    auto* closed = new AdvancedSection(
        QStringLiteral("Energiemodus"), QStringLiteral("Automatisch"), QStringLiteral("gallery.closed"));
    closed->addContent(text(QStringLiteral("Verborgen.")));
    layout->addWidget(open);
    layout->addWidget(closed);
    auto* apply = new QPushButton(QStringLiteral("Übernehmen"));
    PressableStyle::apply(apply, 0.972);
    layout->addWidget(new StatementCard(QStringLiteral("checkmark.seal.fill"), QStringLiteral("Alles bereit"),
        QStringLiteral("Engine, Steam und Rosetta sind eingerichtet."), Palette::ok, true, apply));
    // The short form of the card, with neither a message nor a button, next to the full form
    // above.
    layout->addWidget(new StatementCard(QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("Steam ist nicht angemeldet"), QString(), Palette::warn, false));
    section->addContent(column);
    return section;
}

QWidget* emptySection()
{
    auto* button = new QPushButton(QStringLiteral("Programm hinzufügen"));
    return new EmptyStateView(QStringLiteral("square.grid.2x2"), QStringLiteral("Noch keine Programme"),
        QStringLiteral("Füge ein Windows-Programm hinzu oder installiere eines; es erscheint "
                       "dann hier und startet mit einem Klick."),
        button);
}

// Every component on the window background, in two columns.
QWidget* gallery()
{
    auto* background = new AppBackground();
    // Pins the time to noon UTC. Whatever the background derives from the clock is then the same
    // at every hour and in every time zone, and the pictures stay comparable.
    background->setClock([] { return QDateTime(QDate(2025, 5, 1), QTime(12, 0), QTimeZone::utc()); });
    auto* columns = new QHBoxLayout(background);
    columns->setContentsMargins(28, 28, 28, 28);
    columns->setSpacing(28);
    // This layout and the right one start without a parent, so the sections put into them have
    // none either. The addLayout calls at the end tie both to the background and give the sections
    // their parent; without them the columns would be missing from the picture.
    auto* left = new QVBoxLayout();
    left->setSpacing(26);
    left->addWidget(paletteSection());
    left->addWidget(containersSection());
    left->addWidget(statusSection());
    // Takes the height left over, so the sections keep their own height at the top. The right
    // column does the same, which lets the two differ in length.
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->setSpacing(26);
    right->addWidget(brandSection());
    right->addWidget(choiceSection());
    right->addWidget(emptySection());
    right->addStretch(1);
    // Equal stretch shares the width evenly. Of 1180 pixels, the margins take 56 and the gap 28,
    // which leaves 1096, or 548 for each column, as long as no section needs more.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return background;
}

// Every symbol of the table with its design name.
QWidget* symbolSheet()
{
    auto* background = new AppBackground();
    auto* grid = new QGridLayout(background);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QStringList names = Symbols::knownSymbols();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = row(
            {new SymbolView(names.at(i), 16, Palette::accent),
                new TextLabel(names.at(i), Typography::system(9.5), Foreground::secondary, TextLabel::Lines::one)},
            6);
        // Fills four columns row by row: index 9 goes to row 2, column 1.
        grid->addWidget(cell, i / 4, i % 4);
    }
    // A name outside the table shows what the view draws for an unknown symbol. Its row lies below
    // the last used one for any count: 10 names end in row 2 and this goes to row 3; 8 names end
    // in row 1 and this goes to row 3 too.
    grid->addWidget(
        row({new SymbolView(QStringLiteral("kein.symbol"), 16, Foreground::tertiary),
                new TextLabel(QStringLiteral("(unbekannt)"), Typography::system(9.5), Foreground::tertiary)},
            6),
        int(names.size()) / 4 + 1, 0);
    return background;
}

} // namespace

class TestDesignGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DesignSystem::install(); }

    void galleryInLightAndDark();
    void symbolSheet();
    void preparedFontsDrawTheSameSymbols();
};

void TestDesignGallery::galleryInLightAndDark()
{
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("design-gallery"), gallery, {1180, 1020});
    // The sample points below depend on this size. Pixel (4, 1015) is the fifth from the left and
    // the fifth from the bottom, inside the 28-pixel margin where no component is laid out. The
    // limits 200 and 90 leave room for a tint in the background.
    QCOMPARE(light.size(), QSize(1180, 1020));
    // The window colour shows at the bottom-left corner: light grey in light, dark grey in dark.
    QVERIFY(qGray(light.pixel(4, 1015)) > 200);
    QVERIFY(qGray(dark.pixel(4, 1015)) < 90);
}

void TestDesignGallery::symbolSheet()
{
    // The leading colons choose the builder function. Inside this slot the plain name would find
    // the slot itself.
    const auto [light, dark]
        = TestSupport::saveScreenshots(QStringLiteral("design-symbols"), ::symbolSheet, {900, 720});
    QVERIFY(light != dark);
}

void TestDesignGallery::preparedFontsDrawTheSameSymbols()
{
    // The symbol font's TrueType file takes the place of its web copies: every symbol must look
    // exactly as it did before.
    const auto picture = [] {
        QImage image(640, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QStringList names = Symbols::knownSymbols();
        // At most 24 symbols are drawn, or fewer if the table is shorter. At steps of 26 pixels
        // the last one starts at 23 * 26 = 598 and ends at 624, within the 640 of the image.
        for (int i = 0; i < 24 && i < names.size(); ++i)
            Symbols::draw(painter, QRectF(i * 26, 4, 26, 26), names.at(i), 18, Qt::black);
        return image;
    };
    // Has to be drawn before the fonts are prepared, since it is the reference for the later
    // picture.
    const QImage before = picture();
    QVERIFY(QFileInfo(Symbols::trueTypeFile()).isFile());
    // The wait below blocks without running the event loop, so the preparation must be able to
    // finish without any help from this thread.
    QFuture<void> prepared = DesignSystem::prepareFontsInBackground();
    prepared.waitForFinished();
    QVERIFY(QFontDatabase::families().contains(Symbols::fontFamily()));

    // Font engines are kept per thread: a thread that never drew text loads the face afresh, from
    // the file the database now names.
    QImage after;
    // The thread writes the picture through a reference, so it must not be read before the wait
    // has succeeded. The limit of 30 seconds turns a hang into a failure.
    std::unique_ptr<QThread> fresh(QThread::create([&] { after = picture(); }));
    fresh->start();
    QVERIFY(fresh->wait(30000));
    // Two empty pictures would be equal as well. The comparison with a blank image proves that
    // symbols were drawn at all, which gives the last comparison its meaning.
    QImage blank(before.size(), before.format());
    blank.fill(Qt::white);
    QVERIFY(before != blank);
    QCOMPARE(after, before);
}

QUILLFERN_TEST_MAIN(TestDesignGallery)
#include "TestDesignGallery.moc"
