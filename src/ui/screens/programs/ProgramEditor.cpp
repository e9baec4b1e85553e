/*
 * Builds the sheet for editing one program and turns what is typed into the program that gets
 * stored. The constructor copies the given program into a draft, fills the fields from it and
 * connects them so that later changes flow back into the draft. Pressing "Sichern" runs save(),
 * which tidies the name on a copy of the draft, passes that copy to the callback and then accepts
 * the dialog. Rejecting the dialog leaves the callback uncalled. Two local widgets help with the
 * layout: one paints the labelled rows as a panel, the other shows a long path from its end.
 */
#include "ui/screens/programs/ProgramEditor.h"

#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/common/ProgramGlyph.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 520;

// The tab is named separately because Unicode counts it as a control character, not as a space
// separator. Line breaks match neither test and so do not count as blank.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The grouped form: rows of a label and a field on one rounded panel, hairlines between rows.
class FormGroup final : public QWidget
{
public:
    explicit FormGroup(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(12, 2, 12, 2);
        m_grid->setHorizontalSpacing(16);
        m_grid->setVerticalSpacing(0);
        m_grid->setColumnStretch(1, 1);
    }

    void addRow(const QString& label, QWidget* field)
    {
        // The next free grid row equals the number of labels so far, so it must be taken before
        // the append below. paintEvent() relies on the same match between list index and grid row.
        const int row = int(m_rows.size());
        auto* text
            = new TextLabel(label, Typography::font(TextStyle::body), Foreground::primary, TextLabel::Lines::one, this);
        text->setBuddy(field);
        m_grid->setRowMinimumHeight(row, 34);
        m_grid->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->addWidget(field, row, 1, Qt::AlignVCenter);
        m_rows.append(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect());
        Shapes::fillRounded(painter, area, 8, Palette::surface.in(this));
        Shapes::strokeInside(painter, area, 8, Palette::line.in(this));
        // Hairlines between rows, from the labels' start to the fields' end.
        for (qsizetype i = 1; i < m_rows.size(); ++i) {
            // The loop starts at 1, so three rows get two lines, each on the top edge of its lower
            // row. The 24 taken off the width is the grid's left and right margin of 12 each.
            const int y = m_grid->cellRect(int(i), 0).top();
            painter.fillRect(QRectF(12, y, width() - 24, 1), Palette::line.in(this));
        }
    }

private:
    QGridLayout* m_grid;
    QList<QWidget*> m_rows;
};

// The program's path: read-only but selectable. While it does not have the focus and is too long,
// it is cut at its head ("…\\Ordner\\programm.exe") so the end of the path stays visible; with the
// focus it is an ordinary field over the whole path, for selecting and copying.
class PathField final : public QLineEdit
{
public:
    PathField(const QString& path, QWidget* parent)
        : QLineEdit(path, parent)
    {
        setReadOnly(true);
        setFrame(false);
        setFocusPolicy(Qt::ClickFocus);
        setFont(Typography::monospaced(Typography::face(TextStyle::caption).size));
        setTextMargins(0, 0, 0, 0);
        // QLineEdit scrolls to its cursor, so placing it at the end brings the end of a long path
        // into view.
        setCursorPosition(int(path.size()));
        applyColors();
    }

protected:
    // The text colour depends on the theme, so it is looked up again whenever the palette changes.
    // applyColors() itself sets the palette and thereby leads back here; its comparison ends that
    // circle.
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            applyColors();
        QLineEdit::changeEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // Puts the field back as it was before the visit: the cursor stands at the end again and a
        // selection made for copying is dropped.
        setCursorPosition(int(text().size()));
    }

    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect().adjusted(2, 0, -2, 0);
        // Without focus, a path that fits is left to QLineEdit as well; the elided drawing below
        // is for the one remaining case, no focus and too long. The text itself stays whole, so
        // selecting and copying give the full path.
        if (hasFocus() || fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideLeft, area.width()));
    }

private:
    void applyColors()
    {
        const QColor text = Foreground::secondary.in(this);
        QPalette p = palette();
        // setPalette() raises another PaletteChange, which calls this method again through
        // changeEvent(). On that second pass both colours already match and it returns; without
        // this check the two would call each other endlessly.
        if (p.color(QPalette::Text) == text && p.color(QPalette::Base) == Qt::transparent)
            return;
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, text);
        setPalette(p);
    }
};

} // namespace

ProgramEditor::ProgramEditor(const WindowsProgram& program, Save save, QWidget* parent)
    : QDialog(parent)
    , m_draft(program)
    , m_save(std::move(save))
{
    setObjectName(QStringLiteral("programEditor"));
    setWindowTitle(QStringLiteral("Programm bearbeiten"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: glyph of the name being typed, title, the program's path.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(13);
    m_glyph = new ProgramGlyph(m_draft.name, 38, this);
    header->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto* heading = new QVBoxLayout();
    heading->setSpacing(2);
    QFont titleFont = Typography::font(TextStyle::title3);
    titleFont.setWeight(QFont::Bold);
    heading->addWidget(new TextLabel(
        QStringLiteral("Programm bearbeiten"), titleFont, Foreground::primary, TextLabel::Lines::one, this));
    m_path = new PathField(m_draft.windowsPath, this);
    m_path->setObjectName(QStringLiteral("path"));
    heading->addWidget(m_path);
    header->addLayout(heading, 1);
    column->addLayout(header);

    column->addWidget(new Hairline(Qt::Horizontal, Palette::line, this));

    // The three fields.
    auto* formBox = new QVBoxLayout();
    formBox->setContentsMargins(20, 16, 20, 16);
    auto* form = new FormGroup(this);
    m_name = new TextField(TextField::Look::plain, form);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setText(m_draft.name);
    // Connected after setText(), so filling the field does not run the handler. From then on the
    // draft holds exactly what is typed, blanks included, and the glyph follows along.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.name = text;
        m_glyph->setName(text);
    });
    form->addRow(QStringLiteral("Name"), m_name);
    m_arguments = new TextField(TextField::Look::plain, form);
    m_arguments->setObjectName(QStringLiteral("arguments"));
    m_arguments->setPlaceholderText(QStringLiteral("z. B. /silent"));
    m_arguments->setText(m_draft.arguments);
    connect(m_arguments, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.arguments = text; });
    form->addRow(QStringLiteral("Startargumente"), m_arguments);
    m_workingDirectory = new TextField(TextField::Look::plain, form);
    m_workingDirectory->setObjectName(QStringLiteral("workingDirectory"));
    m_workingDirectory->setPlaceholderText(QStringLiteral("C:\\Program Files\\…"));
    m_workingDirectory->setFont(Typography::monospaced(Typography::face(TextStyle::body).size));
    m_workingDirectory->setText(m_draft.workingDirectory.value_or(QString()));
    connect(m_workingDirectory, &QLineEdit::textChanged, this, [this](const QString& text) {
        // An empty field means no working folder of its own, not an empty one.
        m_draft.workingDirectory = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    form->addRow(QStringLiteral("Arbeitsverzeichnis"), m_workingDirectory);
    formBox->addWidget(form);
    column->addLayout(formBox);

    column->addWidget(new Hairline(Qt::Horizontal, Palette::line, this));

    // Footer: the note on arguments, then cancel and save.
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(18, 18, 18, 18);
    footer->setSpacing(8);
    footer->addWidget(new TextLabel(QStringLiteral("Argumente werden durch Leerzeichen getrennt."),
        Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, this));
    footer->addStretch();
    auto* cancel = new DesignButton(QStringLiteral("Abbrechen"), DesignButton::Style::bordered, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    auto* store = new DesignButton(QStringLiteral("Sichern"), DesignButton::Style::borderedProminent, this);
    store->setObjectName(QStringLiteral("save"));
    // The sheet's default: Return in any field presses it.
    store->setDefault(true);
    connect(store, &QAbstractButton::clicked, this, &ProgramEditor::save);
    footer->addWidget(store);
    column->addLayout(footer);

    m_name->setFocus();
}

// Moves two indices inwards over the blanks and cuts once at the end. For a typed name of tab,
// space, "Foo", space, start stops at 2 and end at 5, so the three characters from 2 on remain.
QString ProgramEditor::savedName(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && isBlank(typed.at(start)))
        ++start;
    while (end > start && isBlank(typed.at(end - 1)))
        --end;
    // The indices meet when the text is empty or holds nothing but blanks; the typed text is then
    // returned unchanged.
    if (start == end)
        return typed;
    return typed.sliced(start, end - start);
}

void ProgramEditor::save()
{
    if (m_saved)
        return;
    // Set before the callback runs, so a second call returns at once even if it comes while the
    // callback is still at work. Nothing resets it: one sheet stores one time.
    m_saved = true;
    // The name is tidied on a copy, so draft() still gives the text as typed.
    WindowsProgram edited = m_draft;
    edited.name = savedName(m_draft.name);
    // Calling an empty std::function would throw, so a sheet without a callback just closes.
    if (m_save)
        m_save(edited);
    accept();
}
