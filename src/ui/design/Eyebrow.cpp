#include "ui/design/Eyebrow.h"

#include "ui/design/Typography.h"

namespace {

QFont eyebrowFont()
{
    QFont f = Typography::system(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return f;
}

} // namespace

Eyebrow::Eyebrow(const QString& text, QWidget* parent)
    : TextLabel(transform(text), eyebrowFont(), Foreground::tertiary, Lines::one, parent)
{
}

QString Eyebrow::transform(const QString& text)
{
    // QString's mapping is the locale-independent one with the special cases of Unicode.
    return text.toUpper();
}
