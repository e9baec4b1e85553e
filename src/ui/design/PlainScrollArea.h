#pragma once

#include <QScrollArea>

// A vertical scroll view that draws nothing of its own: no frame, no background, the content as
// wide as the view and as high as it needs at that width. The scroll bar shows while the content
// is higher than the view. The view follows the focus only where the keyboard moves it: when the
// focused control is hidden (a card replaced after its button was pressed) the focus passes on
// without carrying the view away from where the user was.
class PlainScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit PlainScrollArea(QWidget* content, QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};
