#pragma once

#include <QScrollArea>

// A vertical scroll view that draws nothing of its own: no frame, no background, the content as
// wide as the view and as high as it needs at that width. The scroll bar shows while the content
// is higher than the view.
class PlainScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit PlainScrollArea(QWidget* content, QWidget* parent = nullptr);
};
