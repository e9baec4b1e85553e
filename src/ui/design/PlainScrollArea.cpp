#include "ui/design/PlainScrollArea.h"

#include <QApplication>
#include <QVBoxLayout>

namespace {

// Holds the content. Its least height is none: the scroll view then sizes it by its height at the
// view's width, so wrapped text shows no scroll bar while it fits. (A wrapping label's own least
// height is that of its narrowest form, which would make almost every page scroll.)
class ScrollContent : public QWidget
{
public:
    explicit ScrollContent(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

PlainScrollArea::PlainScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* holder = new ScrollContent(content);
    setWidget(holder);
    // setWidget gives the content a background of its own; the page behind shows through instead.
    holder->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

bool PlainScrollArea::focusNextPrevChild(bool next)
{
    // Qt passes the focus on from a control that is being hidden through this same call, and
    // QScrollArea then scrolls to whatever control takes it.
    if (const QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused) && !focused->isVisible())
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}
