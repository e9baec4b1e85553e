/*
 * Turns a design symbol name into a glyph by drawing a word as text in an icon font, whose
 * ligatures replace the word with one picture. The name goes through a constant table to a
 * ligature, the nominal size is enlarged to a box size and converted to a font, and the painter
 * then centres the word in the given box. The widget adds no drawing of its own: it keeps name,
 * size and colour and hands them to the same draw function, resolving the colour at each paint.
 */
#include "ui/design/Symbols.h"

#include "ui/design/Typography.h"

#include <QHash>
#include <QPainter>

namespace {

// Design symbol name → Material Icons ligature. The filled variants of the design map to the same
// glyphs as their outlines where Material has only one.
const QHash<QString, QString>& table()
{
    // Built once, on the first call, and kept until the program ends. Keys must be unique, since a
    // hash keeps one value per key, but values may repeat: "flask" and "flask.fill" both give
    // "science", so a ligature cannot be traced back to one symbol name.
    static const QHash<QString, QString> symbols {
        {QStringLiteral("app.badge.checkmark"), QStringLiteral("library_add_check")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow_circle_down")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow_circle_down")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow_forward")},
        {QStringLiteral("arrow.right.doc.on.clipboard"), QStringLiteral("content_paste_go")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("sync")},
        {QStringLiteral("arrow.triangle.swap"), QStringLiteral("swap_horiz")},
        {QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"), QStringLiteral("autorenew")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("subdirectory_arrow_right")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("open_in_new")},
        {QStringLiteral("arrow.up.forward.circle.fill"), QStringLiteral("arrow_circle_up")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("open_in_new")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo")},
        {QStringLiteral("battery.75"), QStringLiteral("battery_5_bar")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
        {QStringLiteral("building.2"), QStringLiteral("business")},
        {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("analytics")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("check_circle_outline")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("verified")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("verified_user")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("verified_user")},
        {QStringLiteral("chevron.down"), QStringLiteral("expand_more")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("circle"), QStringLiteral("radio_button_unchecked")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("cpu"), QStringLiteral("memory")},
        {QStringLiteral("cube"), QStringLiteral("view_in_ar")},
        {QStringLiteral("cube.transparent"), QStringLiteral("view_in_ar")},
        {QStringLiteral("dial.medium"), QStringLiteral("speed")},
        {QStringLiteral("display"), QStringLiteral("desktop_windows")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("note_add")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("content_copy")},
        {QStringLiteral("doc.text"), QStringLiteral("description")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("find_in_page")},
        {QStringLiteral("eurosign.circle"), QStringLiteral("euro")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("error_outline")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("report")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning_amber")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("eye.slash"), QStringLiteral("visibility_off")},
        {QStringLiteral("flask"), QStringLiteral("science")},
        {QStringLiteral("flask.fill"), QStringLiteral("science")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("gamecontroller"), QStringLiteral("sports_esports")},
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("speed")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("gift.fill"), QStringLiteral("card_giftcard")},
        {QStringLiteral("hand.raised"), QStringLiteral("back_hand")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("back_hand")},
        {QStringLiteral("hand.raised.slash.fill"), QStringLiteral("do_not_touch")},
        {QStringLiteral("heart"), QStringLiteral("favorite_border")},
        {QStringLiteral("heart.fill"), QStringLiteral("favorite")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass_empty")},
        {QStringLiteral("info.circle"), QStringLiteral("info_outline")},
        {QStringLiteral("leaf.fill"), QStringLiteral("eco")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb_outline")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("lightbulb")},
        {QStringLiteral("lightbulb.max"), QStringLiteral("tips_and_updates")},
        {QStringLiteral("list.number"), QStringLiteral("format_list_numbered")},
        {QStringLiteral("lock.shield"), QStringLiteral("security")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("megaphone.fill"), QStringLiteral("campaign")},
        {QStringLiteral("person.2.slash.fill"), QStringLiteral("group_off")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("play.fill"), QStringLiteral("play_arrow")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help_outline")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("filter_none")},
        {QStringLiteral("rectangle.slash"), QStringLiteral("hide_source")},
        {QStringLiteral("safari"), QStringLiteral("explore")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("tune")},
        {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
        {QStringLiteral("speedometer"), QStringLiteral("speed")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.dashed"), QStringLiteral("crop_free")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("grid_view")},
        {QStringLiteral("square.stack.3d.down.right"), QStringLiteral("layers")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("layers")},
        {QStringLiteral("stethoscope"), QStringLiteral("medical_services")},
        {QStringLiteral("tag.slash"), QStringLiteral("label_off")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("text.book.closed.fill"), QStringLiteral("menu_book")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("auto_fix_high")},
        {QStringLiteral("wrench.adjustable"), QStringLiteral("build")},
        {QStringLiteral("wrench.adjustable.fill"), QStringLiteral("build")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("handyman")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("dangerous")},
    };
    return symbols;
}

// An empty square: says "a symbol belongs here" without suggesting a meaning.
const QString kNeutral = QStringLiteral("crop_square");

// Ratio of the glyph box to the nominal text size: a symbol set at 16 pixels gets a box of 20.
// Both the font and the widget's size hint go through it, so glyph and widget grow together.
constexpr double kBoxFactor = 1.25;

} // namespace

namespace Symbols {

const QString& fontFamily()
{
    // The family name has to match the one the font registers itself under, or Qt picks another
    // font and the ligature words no longer turn into glyphs.
    static const QString name = QStringLiteral("Material Icons");
    return name;
}

const QString& trueTypeFile()
{
    // Only the path is given here; nothing checks that the file exists or loads it.
    static const QString path
        = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    return path;
}

bool isKnown(const QString& symbol)
{
    // The match is exact and case-sensitive: "xmark" is known, "XMark" is not.
    return table().contains(symbol);
}

QString materialName(const QString& symbol)
{
    // The lookup falls back instead of failing: "xmark" gives "close", while an empty or misspelt
    // name gives "crop_square". Use isKnown() to tell a real entry from the fallback.
    return table().value(symbol, kNeutral);
}

QStringList knownSymbols()
{
    QStringList names = table().keys();
    // A hash returns its keys in no fixed order, which may differ from run to run; sorting gives
    // callers a stable list.
    names.sort();
    return names;
}

double boxSize(double size)
{
    return size * kBoxFactor;
}

QFont font(double size)
{
    // Starts from the text font to reuse its conversion from pixels to points. At 96 dots per
    // inch, size 16 becomes a box of 20 pixels and so a font of 15 points.
    QFont f = Typography::system(boxSize(size));
    // Replaces the text family but leaves the size just computed untouched.
    f.setFamily(fontFamily());
    // Asks for the regular weight whatever the text font came with, so that no bolder strokes are
    // synthesised for the glyphs.
    f.setWeight(QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void draw(QPainter& painter, const QRectF& box, const QString& symbol, double size, const QColor& color)
{
    // Font and pen are changed below; saving and restoring hands the painter back as the caller
    // had set it.
    painter.save();
    painter.setFont(font(size));
    painter.setPen(color);
    // The whole ligature name must go out in one call, because the font substitutes the glyph only
    // when it sees the complete word. Drawn letter by letter it would stay a word.
    painter.drawText(box, Qt::AlignCenter, materialName(symbol));
    painter.restore();
}

} // namespace Symbols

SymbolView::SymbolView(const QString& symbol, double size, DesignColor color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
{
    // Keeps layouts from stretching or squeezing the widget: with a fixed policy the size hint is
    // the only size it gets from them.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbolName(const QString& symbol)
{
    // Setting the same name again costs no repaint.
    if (symbol == m_symbol)
        return;
    // The name is stored as given, even when the table lacks it; the fallback is chosen only while
    // drawing, so symbolName() still returns what was asked for.
    m_symbol = symbol;
    // A repaint is enough: the size hint depends on the size alone, so a new symbol never changes
    // the layout.
    update();
}

void SymbolView::setColor(DesignColor color)
{
    // Stored unresolved; paintEvent() turns it into a concrete colour for this widget, so a
    // repaint also picks up a changed appearance.
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so that the box is never cut by a fraction of a pixel: size 13 gives 16.25 and
    // therefore a square of 17.
    const int edge = qCeil(Symbols::boxSize(m_size));
    return {edge, edge};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The glyph is centred in the actual widget, so it stays in the middle even if the widget is
    // given a size other than its hint.
    Symbols::draw(painter, rect(), m_symbol, m_size, m_color.in(this));
}
